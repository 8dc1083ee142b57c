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

// The lower envelope of the parabolas (x - p)^2 + h over a list of sites, read left to right.
// Where two parabolas meet is kept as a fraction and compared by cross-multiplying: exact, and
// without a division.
class Envelope
{
public:
    explicit Envelope(std::size_t capacity) : m_site(capacity) {}
    void clear() { m_count = 0; }
    // Sites come with x increasing.
    void add(int x, int h)
    {
        Site site{x, h, 0, 0};
        while (m_count > 0) {
            const Site &top = m_site[m_count - 1];
            // The two parabolas meet at numerator / denominator.
            const std::int64_t numerator =
                std::int64_t(h) + std::int64_t(x) * x - top.height - std::int64_t(top.x) * top.x;
            const std::int64_t denominator = 2 * std::int64_t(x - top.x);
            if (m_count == 1 || numerator * top.denominator > top.numerator * denominator) {
                site.numerator = numerator;
                site.denominator = denominator;
                break;
            }
            --m_count;
        }
        m_site[m_count++] = site;
        m_next = 0;
    }
    bool empty() const { return m_count == 0; }
    // Squared distance at x; calls come with x increasing.
    int at(int x)
    {
        while (m_next + 1 < m_count &&
               m_site[m_next + 1].numerator < std::int64_t(x) * m_site[m_next + 1].denominator)
            ++m_next;
        const int dx = x - m_site[m_next].x;
        return dx * dx + m_site[m_next].height;
    }

private:
    struct Site
    {
        int x;
        int height;
        // Where this site starts to be the lowest, as a fraction with a positive denominator;
        // the first site's is never read.
        std::int64_t numerator;
        std::int64_t denominator;
    };
    std::vector<Site> m_site;
    std::size_t m_count = 0;
    std::size_t m_next = 0;
};

// Rows [begin, end): each copper pixel gets the lowest parabola over the sites that can be nearest
// to it. The non-copper pixels that bound a run hide every site beyond them, so a run needs only
// its own columns and those two.
void rowPass(const CopperRows &copper, std::uint8_t *plane, int reach, int begin, int end)
{
    const auto &quarters = quartersOfSquare();
    const int limit = reach * reach;
    Envelope envelope(std::size_t(copper.width()) + 2);
    for (int r = begin; r < end; ++r) {
        std::uint8_t *row = plane + std::size_t(r) * std::size_t(copper.width());
        for (const PixelRun &run : copper.row(r)) {
            // Sites in the run's own coordinates: small numbers keep the envelope's sums small.
            std::uint8_t *pixel = row + run.first;
            const int length = run.end - run.first;
            if (length <= 2) {
                std::fill(pixel, pixel + length, std::uint8_t(quartersPerPixel));
                continue;
            }
            envelope.clear();
            envelope.add(-1, 0);
            for (int x = 0; x < length; ++x)
                if (pixel[x] < reach)
                    envelope.add(x, pixel[x] * pixel[x]);
            envelope.add(length, 0);
            for (int x = 0; x < length; ++x) {
                const int squared = envelope.at(x);
                pixel[x] = squared < limit ? quarters[std::size_t(squared)] : farQuarters;
            }
        }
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
