#include "objects/DistanceTransform.h"

#include "objects/ParallelSlices.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr int maxReach = 63;

const std::array<std::uint8_t, maxReach * maxReach> &quartersOfSquare()
{
    static const auto table = [] {
        std::array<std::uint8_t, maxReach * maxReach> values{};
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = std::uint8_t(std::round(std::sqrt(double(i)) * quartersPerPixel));
        return values;
    }();
    return table;
}

// Columns [begin, end): each copper pixel gets the distance to the nearest non-copper pixel in its
// column, clamped at `reach`.
void columnPass(const CopperRows &copper, std::uint8_t *plane, int reach, int begin, int end)
{
    const int width = copper.width();
    const int height = copper.height();
    auto forRunsIn = [&](int r, auto &&visit) {
        std::uint8_t *row = plane + std::size_t(r) * std::size_t(width);
        for (const PixelRun &run : copper.row(r))
            if (run.end > begin && run.first < end)
                visit(row, std::max(run.first, begin), std::min(run.end, end));
    };
    const auto limit = std::uint8_t(reach);
    for (int r = 0; r < height; ++r)
        forRunsIn(r, [&](std::uint8_t *row, int first, int last) {
            if (r == 0) {
                std::fill(row + first, row + last, std::uint8_t(1));
                return;
            }
            const std::uint8_t *above = row - width;
            for (int c = first; c < last; ++c)
                row[c] = std::min<std::uint8_t>(std::uint8_t(above[c] + 1), limit);
        });
    for (int r = height - 1; r >= 0; --r)
        forRunsIn(r, [&](std::uint8_t *row, int first, int last) {
            if (r == height - 1) {
                std::fill(row + first, row + last, std::uint8_t(1));
                return;
            }
            const std::uint8_t *below = row + width;
            for (int c = first; c < last; ++c)
                row[c] = std::min<std::uint8_t>(row[c], std::uint8_t(below[c] + 1));
        });
}

// Rows [begin, end): each copper pixel gets the least of k^2 + g(x + k)^2 over the offsets k,
// g being the column distances (0 for bare pixels and beyond the picture): the bare pixels that
// bound its run are among them and nothing beyond them can do better. Offsets of the reach or more
// give no distance below it. Pixels go in groups of `lanes` side by side, each offset for the whole
// group at once, until no further offset can lower any of them.
void rowPass(const CopperRows &copper, std::uint8_t *plane, int reach, int begin, int end)
{
    constexpr int lanes = 16;
    const auto &quarters = quartersOfSquare();
    const int width = copper.width();
    const int span = reach - 1;
    // Signed: every sum stays below 2 * 63^2, and machines compare signed 16-bit lanes directly.
    const auto limit = std::int16_t(reach * reach);
    // The squared column distances of a row, `span` zeros before it and enough after it for the
    // widest offset from the last group.
    std::vector<std::int16_t> squares(std::size_t(width + 2 * span + lanes), 0);
    std::int16_t *square = squares.data() + span;
    for (int r = begin; r < end; ++r) {
        std::uint8_t *row = plane + std::size_t(r) * std::size_t(width);
        const auto runs = copper.row(r);
        for (const PixelRun &run : runs)
            for (int x = run.first; x < run.end; ++x)
                square[x] = std::int16_t(row[x] * row[x]);
        for (const PixelRun &run : runs)
            for (int x = run.first; x < run.end; x += lanes) {
                std::array<std::int16_t, lanes> best;
                for (int i = 0; i < lanes; ++i)
                    best[std::size_t(i)] = std::min(limit, square[x + i]);
                for (int k = 1; k <= span; ++k) {
                    const auto step = std::int16_t(k * k);
                    // Looked at now and then: the look costs about as much as a step.
                    if (k % 4 == 1) {
                        std::int16_t highest = 0;
                        for (const std::int16_t b : best)
                            highest = std::max(highest, b);
                        if (highest <= step)
                            break;
                    }
                    for (int i = 0; i < lanes; ++i)
                        best[std::size_t(i)] = std::min(
                            best[std::size_t(i)],
                            std::int16_t(step + std::min(square[x - k + i], square[x + k + i])));
                }
                for (int i = 0; i < lanes && x + i < run.end; ++i) {
                    const std::int16_t squared = best[std::size_t(i)];
                    row[x + i] = squared < limit ? quarters[std::size_t(squared)] : farQuarters;
                }
            }
        for (const PixelRun &run : runs)
            std::fill(square + run.first, square + run.end, std::int16_t(0));
    }
}

} // namespace

void distanceTransform(const CopperRows &copper, std::uint8_t *plane, int reach, int threads)
{
    if (copper.width() <= 0 || copper.height() <= 0)
        return;
    reach = std::clamp(reach, 1, maxReach);
    forEachSlice(copper.width(), threads,
                 [&](int begin, int end) { columnPass(copper, plane, reach, begin, end); });
    forEachSlice(copper.height(), threads,
                 [&](int begin, int end) { rowPass(copper, plane, reach, begin, end); });
}
