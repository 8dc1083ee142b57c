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
// clamped at `reach`. Written without branches so that the compiler works on many columns at once.
void columnPass(std::uint8_t *plane, int width, int height, bool outsideIsFeature, int reach,
                int begin, int end)
{
    const auto outside = std::uint8_t(outsideIsFeature ? 0 : reach);
    const auto limit = std::uint8_t(reach);
    std::vector<std::uint8_t> edge(std::size_t(end - begin), outside);
    const std::uint8_t *above = edge.data() - begin;
    for (int r = 0; r < height; ++r) {
        std::uint8_t *row = plane + std::size_t(r) * std::size_t(width);
        for (int c = begin; c < end; ++c) {
            const auto next = std::uint8_t(std::min<int>(above[c] + 1, limit));
            row[c] = row[c] != 0 ? next : 0;
        }
        above = row;
    }
    const std::uint8_t *below = edge.data() - begin;
    for (int r = height - 1; r >= 0; --r) {
        std::uint8_t *row = plane + std::size_t(r) * std::size_t(width);
        for (int c = begin; c < end; ++c)
            row[c] = std::min<std::uint8_t>(row[c], std::uint8_t(below[c] + 1));
        below = row;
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

// Rows [begin, end): each pixel to measure gets the lowest parabola over the sites that can be
// nearest to it. A feature in the row hides every site beyond it, so a stretch of pixels to
// measure needs only its own columns and the features that bound it.
void rowPass(std::uint8_t *plane, int width, bool outsideIsFeature, int reach, int begin, int end)
{
    const auto &quarters = quartersOfSquare();
    const int limit = reach * reach;
    Envelope envelope(std::size_t(width) + 2);
    for (int r = begin; r < end; ++r) {
        std::uint8_t *row = plane + std::size_t(r) * std::size_t(width);
        for (int c = 0; c < width;) {
            if (row[c] == 0) {
                ++c;
                continue;
            }
            const int first = c;
            while (c < width && row[c] != 0)
                ++c;
            envelope.clear();
            if (first > 0 || outsideIsFeature)
                envelope.add(first - 1, 0);
            for (int x = first; x < c; ++x)
                if (row[x] < reach)
                    envelope.add(x, row[x] * row[x]);
            if (c < width || outsideIsFeature)
                envelope.add(c, 0);
            for (int x = first; x < c; ++x) {
                const int squared = envelope.empty() ? limit : envelope.at(x);
                row[x] = squared < limit ? quarters[std::size_t(squared)] : farQuarters;
            }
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
