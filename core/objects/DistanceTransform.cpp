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

// Columns [begin, end): each pixel gets the distance to the nearest feature in its column,
// clamped at `reach`.
void columnPass(std::uint8_t *plane, int width, int height, bool outsideIsFeature, int reach,
                int begin, int end)
{
    const int outside = outsideIsFeature ? 0 : reach;
    for (int r = 0; r < height; ++r) {
        std::uint8_t *row = plane + std::size_t(r) * std::size_t(width);
        const std::uint8_t *above = r > 0 ? row - width : nullptr;
        for (int c = begin; c < end; ++c) {
            if (row[c] == 0)
                continue;
            const int before = above ? above[c] : outside;
            row[c] = std::uint8_t(std::min(before + 1, reach));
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

// The lower envelope of the parabolas (x - p)^2 + h over a list of sites, read left to right.
class Envelope
{
public:
    explicit Envelope(std::size_t capacity)
        : m_position(capacity), m_height(capacity), m_boundary(capacity + 1)
    {
    }
    void clear() { m_count = 0; }
    void add(int x, int h)
    {
        const auto meeting = [&](std::size_t k) {
            const int xv = m_position[k];
            return float((h + x * x) - (m_height[k] + xv * xv)) / float(2 * (x - xv));
        };
        float s = -std::numeric_limits<float>::infinity();
        while (m_count > 0) {
            s = meeting(m_count - 1);
            if (s > m_boundary[m_count - 1])
                break;
            --m_count;
            s = -std::numeric_limits<float>::infinity();
        }
        m_position[m_count] = x;
        m_height[m_count] = h;
        m_boundary[m_count] = s; // where this site starts to be the lowest
        ++m_count;
        m_next = 0;
    }
    bool empty() const { return m_count == 0; }
    // Squared distance at x; calls come with x increasing.
    int at(int x)
    {
        while (m_next + 1 < m_count && m_boundary[m_next + 1] < float(x))
            ++m_next;
        const int dx = x - m_position[m_next];
        return dx * dx + m_height[m_next];
    }

private:
    std::vector<int> m_position;
    std::vector<int> m_height;
    std::vector<float> m_boundary;
    std::size_t m_count = 0;
    std::size_t m_next = 0;
};

// Rows [begin, end): each pixel to measure gets the lowest parabola over the columns within
// reach of it.
void rowPass(std::uint8_t *plane, int width, bool outsideIsFeature, int reach, int begin, int end)
{
    const auto &quarters = quartersOfSquare();
    const int limit = reach * reach;
    Envelope envelope(std::size_t(width) + 2);
    std::vector<std::uint8_t> vertical(static_cast<std::size_t>(width));
    for (int r = begin; r < end; ++r) {
        std::uint8_t *row = plane + std::size_t(r) * std::size_t(width);
        std::copy(row, row + width, vertical.begin());
        auto site = [&](int x) {
            return x < 0 || x >= width ? (outsideIsFeature ? 0 : reach)
                                       : int(vertical[std::size_t(x)]);
        };
        for (int c = 0; c < width;) {
            if (vertical[std::size_t(c)] == 0) {
                ++c;
                continue;
            }
            // A window of pixels to measure, with `reach` columns of sites either side; windows
            // that come within reach of each other are taken together.
            int last = c;
            int scan = c;
            while (scan < width && scan <= last + 2 * reach) {
                if (vertical[std::size_t(scan)] != 0)
                    last = scan;
                ++scan;
            }
            const int windowEnd = last + 1;
            envelope.clear();
            for (int x = std::max(-1, c - reach); x <= std::min(width, windowEnd + reach); ++x)
                if (const int h = site(x); h < reach)
                    envelope.add(x, h * h);
            for (int x = c; x < windowEnd; ++x) {
                if (vertical[std::size_t(x)] == 0)
                    continue;
                const int squared = envelope.empty() ? limit : envelope.at(x);
                row[x] = squared < limit ? quarters[std::size_t(squared)] : farQuarters;
            }
            c = windowEnd;
        }
    }
}

} // namespace

void distanceTransform(std::uint8_t *plane, int width, int height, bool outsideIsFeature, int reach,
                       int threads)
{
    if (width <= 0 || height <= 0)
        return;
    reach = std::clamp(reach, 1, maxReach);
    forEachSlice(width, threads, [&](int begin, int end) {
        columnPass(plane, width, height, outsideIsFeature, reach, begin, end);
    });
    forEachSlice(height, threads, [&](int begin, int end) {
        rowPass(plane, width, outsideIsFeature, reach, begin, end);
    });
}
