#include "sides/CopperWarp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

namespace {

// Positions in 32.32 fixed point, so that a row is walked by additions alone.
constexpr double fixedOne = 4294967296.0;

} // namespace

CopperRows warpCopper(const CopperRows &bottom, const SideTransform &transform, std::int32_t width,
                      std::int32_t height)
{
    // The bottom as bits, to read any pixel at once.
    const std::int32_t sourceWidth = bottom.width(), sourceHeight = bottom.height();
    const std::size_t words = (std::size_t(sourceWidth) + 63) / 64;
    std::vector<std::uint64_t> bits(words * std::size_t(sourceHeight));
    for (std::int32_t r = 0; r < sourceHeight; ++r) {
        std::uint64_t *row = bits.data() + std::size_t(r) * words;
        for (const PixelRun &run : bottom.row(r))
            for (std::int32_t c = run.first; c < run.end;) {
                const std::int32_t inWord = std::min(run.end - c, 64 - c % 64);
                const std::uint64_t mask =
                    inWord == 64 ? ~std::uint64_t(0) : ((std::uint64_t(1) << inWord) - 1);
                row[std::size_t(c) / 64] |= mask << (c % 64);
                c += inWord;
            }
    }

    CopperRows warped(width);
    for (std::int32_t y = 0; y < height; ++y) {
        const QPointF start = transform.unmap({0.5, y + 0.5});
        const QPointF step = transform.unmap({1.5, y + 0.5}) - start;
        // The columns whose centres fall inside the bottom picture: 0 <= start + x * step < size
        // on both axes.
        double first = 0, end = width;
        for (const auto &[from, by, size] : {std::tuple{start.x(), step.x(), sourceWidth},
                                             std::tuple{start.y(), step.y(), sourceHeight}}) {
            if (by == 0) {
                if (from < 0 || from >= size)
                    end = first;
                continue;
            }
            const double a = (0 - from) / by, b = (size - from) / by;
            first = std::max(first, std::ceil(std::min(a, b)));
            end = std::min(end, std::floor(std::max(a, b)));
        }
        // Stay a column inside each end, where rounding could step outside.
        const auto x0 = std::int32_t(first) + 1, x1 = std::int32_t(end) - 1;
        std::int32_t runStart = -1;
        if (x0 < x1) {
            auto sx = std::int64_t((start.x() + x0 * step.x()) * fixedOne);
            auto sy = std::int64_t((start.y() + x0 * step.y()) * fixedOne);
            const auto dx = std::int64_t(step.x() * fixedOne);
            const auto dy = std::int64_t(step.y() * fixedOne);
            for (std::int32_t x = x0; x < x1; ++x, sx += dx, sy += dy) {
                const auto c = std::size_t(sx >> 32), r = std::size_t(sy >> 32);
                const bool copper = (bits[r * words + c / 64] >> (c % 64) & 1) != 0;
                if (copper && runStart < 0) {
                    runStart = x;
                } else if (!copper && runStart >= 0) {
                    warped.addRun({runStart, x});
                    runStart = -1;
                }
            }
        }
        if (runStart >= 0)
            warped.addRun({runStart, x1});
        warped.endRow();
    }
    return warped;
}

CopperRows mirroredLeftToRight(const CopperRows &copper)
{
    CopperRows mirrored(copper.width());
    for (std::int32_t r = 0; r < copper.height(); ++r) {
        const auto runs = copper.row(r);
        for (auto run = runs.rbegin(); run != runs.rend(); ++run)
            mirrored.addRun({copper.width() - run->end, copper.width() - run->first});
        mirrored.endRow();
    }
    return mirrored;
}
