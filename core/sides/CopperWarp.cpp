#include "sides/CopperWarp.h"

#include <cmath>
#include <cstdint>
#include <vector>

CopperRows warpCopper(const CopperRows &bottom, const SideTransform &transform, std::int32_t width,
                      std::int32_t height)
{
    // The bottom as bits, to read any pixel at once.
    const std::int32_t sourceWidth = bottom.width(), sourceHeight = bottom.height();
    const std::size_t words = (std::size_t(sourceWidth) + 63) / 64;
    std::vector<std::uint64_t> bits(words * std::size_t(sourceHeight));
    for (std::int32_t r = 0; r < sourceHeight; ++r)
        for (const PixelRun &run : bottom.row(r))
            for (std::int32_t c = run.first; c < run.end; ++c)
                bits[std::size_t(r) * words + std::size_t(c) / 64] |= std::uint64_t(1) << (c % 64);
    const auto copperAt = [&](double x, double y) {
        const double fx = std::floor(x), fy = std::floor(y);
        if (fx < 0 || fy < 0 || fx >= sourceWidth || fy >= sourceHeight)
            return false;
        const auto c = std::size_t(fx), r = std::size_t(fy);
        return (bits[r * words + c / 64] >> (c % 64) & 1) != 0;
    };

    CopperRows warped(width);
    for (std::int32_t y = 0; y < height; ++y) {
        const QPointF start = transform.unmap({0.5, y + 0.5});
        const QPointF step = transform.unmap({1.5, y + 0.5}) - start;
        std::int32_t runStart = -1;
        for (std::int32_t x = 0; x < width; ++x) {
            const bool copper = copperAt(start.x() + x * step.x(), start.y() + x * step.y());
            if (copper && runStart < 0) {
                runStart = x;
            } else if (!copper && runStart >= 0) {
                warped.addRun({runStart, x});
                runStart = -1;
            }
        }
        if (runStart >= 0)
            warped.addRun({runStart, width});
        warped.endRow();
    }
    return warped;
}
