#include "sides/CopperWarp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The integers x with lo <= from + x * by < hi, as [first, end).
std::pair<double, double> columnsWithin(double from, double by, double lo, double hi)
{
    if (by > 0)
        return {std::ceil((lo - from) / by), std::ceil((hi - from) / by)};
    if (by < 0)
        return {std::floor((hi - from) / by) + 1, std::floor((lo - from) / by) + 1};
    return lo <= from && from < hi ? std::pair{-1e18, 1e18} : std::pair{0.0, 0.0};
}

} // namespace

CopperRows warpCopper(const CopperRows &bottom, const SideTransform &transform, std::int32_t width,
                      std::int32_t height)
{
    // Each bottom run is a thin rectangle; the top pixels whose centres it holds lie in a few
    // rows, a span of columns in each. Only the copper is visited, not every pixel of the top.
    const QPointF origin = transform.unmap({0.5, 0.5});
    const QPointF alongRow = transform.unmap({1.5, 0.5}) - origin;
    const QPointF downRows = transform.unmap({0.5, 1.5}) - origin;
    std::vector<std::vector<PixelRun>> rows(std::size_t(std::max(height, 0)));
    for (std::int32_t r = 0; r < bottom.height(); ++r)
        for (const PixelRun &run : bottom.row(r)) {
            double top = height, lowest = -1;
            for (const QPointF corner : {QPointF(run.first, r), QPointF(run.end, r),
                                         QPointF(run.first, r + 1), QPointF(run.end, r + 1)}) {
                const double y = transform.map(corner).y();
                top = std::min(top, y);
                lowest = std::max(lowest, y);
            }
            const auto firstRow = std::max<std::int32_t>(0, std::int32_t(std::floor(top)) - 1);
            const auto lastRow = std::min<std::int32_t>(height - 1, std::int32_t(lowest) + 1);
            for (std::int32_t y = firstRow; y <= lastRow; ++y) {
                const QPointF start = origin + y * downRows;
                const auto [xFirst, xEnd] =
                    columnsWithin(start.x(), alongRow.x(), run.first, run.end);
                const auto [yFirst, yEnd] = columnsWithin(start.y(), alongRow.y(), r, r + 1);
                const double first = std::max({xFirst, yFirst, 0.0});
                const double end = std::min({xEnd, yEnd, double(width)});
                if (first < end)
                    rows[std::size_t(y)].push_back({std::int32_t(first), std::int32_t(end)});
            }
        }

    CopperRows warped(width);
    for (std::vector<PixelRun> &row : rows) {
        std::sort(row.begin(), row.end(),
                  [](const PixelRun &a, const PixelRun &b) { return a.first < b.first; });
        std::int32_t reached = 0;
        for (const PixelRun &run : row) {
            // Pieces from neighbouring bottom rows overlap or touch; addRun joins touching ones.
            const PixelRun rest{std::max(run.first, reached), run.end};
            if (rest.first < rest.end) {
                warped.addRun(rest);
                reached = rest.end;
            }
        }
        row = {};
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
