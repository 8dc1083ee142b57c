#include "objects/DistanceTransform.h"

#include "objects/ParallelSlices.h"

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Vertical distances are clamped here: nothing farther than 64 pixels is ever measured.
constexpr int farPixels = 64;

const std::array<std::uint8_t, farPixels * farPixels + 1> &quartersOfSquare()
{
    static const auto table = [] {
        std::array<std::uint8_t, farPixels * farPixels + 1> values{};
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] =
                std::uint8_t(std::min(255.0, std::round(std::sqrt(double(i)) * quartersPerPixel)));
        return values;
    }();
    return table;
}

// Columns [begin, end): each pixel gets the distance to the nearest feature in its column.
void columnPass(std::uint8_t *plane, int width, int height, bool outsideIsFeature, int begin,
                int end)
{
    const std::uint8_t outside = outsideIsFeature ? 0 : farPixels;
    for (int r = 0; r < height; ++r) {
        std::uint8_t *row = plane + std::size_t(r) * std::size_t(width);
        const std::uint8_t *above = r > 0 ? row - width : nullptr;
        for (int c = begin; c < end; ++c) {
            if (row[c] == 0)
                continue;
            const int before = above ? above[c] : outside;
            row[c] = std::uint8_t(std::min(before + 1, farPixels));
        }
    }
    for (int r = height - 1; r >= 0; --r) {
        std::uint8_t *row = plane + std::size_t(r) * std::size_t(width);
        const std::uint8_t *below = r + 1 < height ? row + width : nullptr;
        for (int c = begin; c < end; ++c) {
            const int after = below ? below[c] : outside;
            if (after + 1 < row[c])
                row[c] = std::uint8_t(after + 1);
        }
    }
}

// Rows [begin, end): the lower envelope of the parabolas (x - c)^2 + g(c)^2 of each row.
void rowPass(std::uint8_t *plane, int width, bool outsideIsFeature, int begin, int end)
{
    const auto &quarters = quartersOfSquare();
    // Sites run from -1 to width when the outside counts, as parabolas of height 0 there.
    const int sites = width + 2;
    std::vector<int> height(std::size_t(sites), 0);
    std::vector<int> position(static_cast<std::size_t>(sites));
    std::vector<float> boundary(std::size_t(sites) + 1);
    std::vector<int> envelope(static_cast<std::size_t>(sites));
    for (int r = begin; r < end; ++r) {
        std::uint8_t *row = plane + std::size_t(r) * std::size_t(width);
        int count = 0;
        auto addSite = [&](int x, int h) {
            position[std::size_t(count)] = x;
            height[std::size_t(count)] = h;
            ++count;
        };
        if (outsideIsFeature)
            addSite(-1, 0);
        for (int c = 0; c < width; ++c)
            addSite(c, int(row[c]) * int(row[c]));
        if (outsideIsFeature)
            addSite(width, 0);

        int k = 0;
        envelope[0] = 0;
        boundary[0] = -std::numeric_limits<float>::infinity();
        boundary[1] = std::numeric_limits<float>::infinity();
        for (int q = 1; q < count; ++q) {
            const int xq = position[std::size_t(q)];
            const int fq = height[std::size_t(q)] + xq * xq;
            auto meeting = [&] {
                const int v = envelope[std::size_t(k)];
                const int xv = position[std::size_t(v)];
                return float(fq - (height[std::size_t(v)] + xv * xv)) / float(2 * (xq - xv));
            };
            float s = meeting();
            while (s <= boundary[std::size_t(k)]) { // boundary[0] is minus infinity
                --k;
                s = meeting();
            }
            ++k;
            envelope[std::size_t(k)] = q;
            boundary[std::size_t(k)] = s;
            boundary[std::size_t(k) + 1] = std::numeric_limits<float>::infinity();
        }
        k = 0;
        for (int c = 0; c < width; ++c) {
            if (row[c] == 0)
                continue;
            while (boundary[std::size_t(k) + 1] < float(c))
                ++k;
            const int v = envelope[std::size_t(k)];
            const int dx = c - position[std::size_t(v)];
            const int squared = std::min(dx * dx + height[std::size_t(v)], farPixels * farPixels);
            row[c] = quarters[std::size_t(squared)];
        }
    }
}

} // namespace

void distanceTransform(std::uint8_t *plane, int width, int height, bool outsideIsFeature,
                       int threads)
{
    if (width <= 0 || height <= 0)
        return;
    forEachSlice(width, threads, [&](int begin, int end) {
        columnPass(plane, width, height, outsideIsFeature, begin, end);
    });
    forEachSlice(height, threads,
                 [&](int begin, int end) { rowPass(plane, width, outsideIsFeature, begin, end); });
}
