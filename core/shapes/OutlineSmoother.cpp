#include "shapes/OutlineSmoother.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

struct Vector
{
    double x;
    double y;
};

double cross(Vector a, Vector b)
{
    return a.x * b.y - a.y * b.x;
}

// Picks the fewest corners it can among points near the exact outline: its corners, the points
// half a pixel from them along each edge, the middles of the edges and the points beside them,
// and the points inside each turn (all on the grid of eighth pixels).
//
// An edge from point i to point j stays within the reach of the exact outline between them
// when it passes, at every corner k in between, on the outline's side of that corner's notch:
// the point inside the turn at the reach from both of its edges. Where the outline is a
// staircase the notches alone bound the band around it. Each notch makes the directions an edge
// from point i may take a narrower cone; the cone is kept as its two bounds, and an edge may use at
// most three of the four directions, so that it never turns back on itself.
class ContourSmoother
{
public:
    SmoothContour smooth(const Contour &exact)
    {
        SmoothContour smooth;
        if (exact.size() < piecewiseFrom || !smoothPiecewise(exact, smooth)) {
            prepare(exact);
            smooth = run();
        }
        // The buffers of a huge outline go back at once.
        if (m_points.capacity() > (std::size_t(1) << 20))
            *this = ContourSmoother();
        return smooth;
    }

private:
    // Outlines of this many corners or more are smoothed piece by piece between the points they
    // pass twice (a fractured outline's bridge ends): those stay corners anyway, so each piece
    // comes out as it would within the whole, and the buffers hold one piece at a time.
    static constexpr std::size_t piecewiseFrom = 4096;

    // False when the outline passes no point twice, or only one.
    bool smoothPiecewise(const Contour &exact, SmoothContour &smooth)
    {
        std::vector<GridPoint> corners;
        corners.reserve(exact.size());
        for (const GridPoint &p : exact)
            if (corners.empty() || !(p == corners.back()))
                corners.push_back(p);
        while (corners.size() > 1 && corners.back() == corners.front())
            corners.pop_back();
        const std::size_t count = corners.size();
        std::vector<std::size_t> repeated;
        {
            std::vector<std::pair<std::uint64_t, std::size_t>> keyed;
            keyed.reserve(count);
            for (std::size_t c = 0; c < count; ++c)
                keyed.push_back(
                    {std::uint64_t(std::uint32_t(corners[c].x)) << 32 | std::uint32_t(corners[c].y),
                     c});
            std::sort(keyed.begin(), keyed.end());
            for (std::size_t i = 0; i < keyed.size(); ++i)
                if ((i > 0 && keyed[i].first == keyed[i - 1].first) ||
                    (i + 1 < keyed.size() && keyed[i].first == keyed[i + 1].first))
                    repeated.push_back(keyed[i].second);
        }
        if (repeated.size() < 2)
            return false;
        std::sort(repeated.begin(), repeated.end());
        Contour piece;
        for (std::size_t r = 0; r < repeated.size(); ++r) {
            const std::size_t from = repeated[r];
            const std::size_t to = r + 1 < repeated.size() ? repeated[r + 1] : repeated[0] + count;
            // One corner more at each end, so that the ends' edges run as in the whole.
            piece.clear();
            for (std::size_t c = from + count - 1; c <= to + count + 1; ++c)
                piece.push_back(corners[c % count]);
            const SmoothContour part = smoothBetween(piece);
            smooth.insert(smooth.end(), part.begin(), part.end() - 1);
        }
        return true;
    }

    // The smooth corners of `piece` from its second corner to its last but one, both kept.
    SmoothContour smoothBetween(const Contour &piece)
    {
        prepare(piece);
        const std::size_t first = m_cornerKeys[1].second;
        const std::size_t last = m_cornerKeys[piece.size() - 2].second;
        m_fixed[first] = true;
        m_fixed[last] = true;
        markRepeatedPoints();
        if (m_size < 8)
            return SmoothContour(m_exact.begin() + 1,
                                 m_exact.begin() + std::ptrdiff_t(piece.size() - 1));
        const std::vector<std::int64_t> walk = fewestFrom(std::int64_t(first));
        SmoothContour smooth;
        for (const std::int64_t i : walk) {
            smooth.push_back(point(i));
            if (std::size_t(i % m_size) == last)
                break;
        }
        return smooth;
    }

    // The corners of `exact`, the points inside its turns, the points half a pixel along each
    // edge from its ends and the edges' middles with the points beside them, on the grid of
    // eighth pixels. The buffers stay for the next contour.
    void prepare(const Contour &exact)
    {
        m_exact.clear();
        m_points.clear();
        m_turn.clear();
        m_direction.clear();
        m_fixed.clear();
        m_beside.clear();
        m_cornerKeys.clear();
        std::vector<GridPoint> &corners = m_corners;
        corners.clear();
        for (const GridPoint &p : exact)
            if (corners.empty() || !(p == corners.back()))
                corners.push_back(p);
        while (corners.size() > 1 && corners.back() == corners.front())
            corners.pop_back();
        const std::size_t count = corners.size();
        for (const GridPoint &p : corners)
            m_exact.push_back({eighths * p.x, eighths * p.y});
        m_points.reserve(pointsPerCorner * count);
        m_turn.reserve(pointsPerCorner * count);
        m_direction.reserve(pointsPerCorner * count);
        m_fixed.reserve(pointsPerCorner * count);
        m_beside.reserve(pointsPerCorner * count);
        m_cornerKeys.reserve(count);
        for (std::size_t c = 0; c < count; ++c) {
            const GridPoint &before = corners[(c + count - 1) % count];
            const GridPoint &at = corners[c];
            const GridPoint &after = corners[(c + 1) % count];
            const int in = directionOf(before, at);
            const int out = directionOf(at, after);
            const EighthGridPoint here{eighths * at.x, eighths * at.y};
            m_cornerKeys.push_back(
                {std::uint64_t(std::uint32_t(here.x8)) << 32 | std::uint32_t(here.y8),
                 m_points.size()});
            if (in < 0 || out < 0 || count < 4) {
                add(here, std::max(out, 0), 0, true); // not a grid outline: kept as it is
                continue;
            }
            const int turn = (out - in + 4) % 4;
            if (turn == 2) {
                add(here, out, 0, true); // the outline turns back here
            } else {
                add(here, out, turn == 1 ? 1 : turn == 3 ? -1 : 0);
                // The best lines of a noisy edge pass beside its pixels' corners and may meet
                // inside a turn.
                if (turn != 0)
                    addBeside({here.x8 + beside * (stepX[out] - stepX[in]),
                               here.y8 + beside * (stepY[out] - stepY[in])},
                              out);
            }
            const std::int32_t length = std::abs(after.x - at.x) + std::abs(after.y - at.y);
            // A slanted edge's best line crosses the pixel steps half way and the runs between
            // them near their middles, or beside them where the edge is noisy.
            constexpr std::int32_t half = eighths / 2;
            add({here.x8 + half * stepX[out], here.y8 + half * stepY[out]}, out);
            if (length > 2) {
                const EighthGridPoint middle{half * (at.x + after.x), half * (at.y + after.y)};
                add(middle, out);
                addBeside({middle.x8 - beside * stepY[out], middle.y8 + beside * stepX[out]}, out);
                addBeside({middle.x8 + beside * stepY[out], middle.y8 - beside * stepX[out]}, out);
            }
            if (length > 1)
                add({eighths * after.x - half * stepX[out], eighths * after.y - half * stepY[out]},
                    out);
        }
        m_size = std::int64_t(m_points.size());
    }

    SmoothContour run()
    {
        if (m_size < 8)
            return m_exact;
        markRepeatedPoints();

        // A smooth outline through a kept point starts there; one without may start anywhere,
        // and a second try from within the first edge of the first comes close to the fewest.
        std::vector<std::int64_t> best = fewestFrom(m_firstFixed >= 0 ? m_firstFixed : 0);
        if (m_firstFixed < 0 && best.size() > 3) {
            std::vector<std::int64_t> other = fewestFrom((best[0] + best[1]) / 2);
            if (other.size() < best.size())
                best = std::move(other);
        }
        if (best.size() < 3)
            return m_exact;
        // In order from the first point: the walk goes round from its start.
        std::rotate(
            best.begin(),
            std::find_if(best.begin(), best.end(), [this](std::int64_t i) { return i >= m_size; }),
            best.end());
        SmoothContour smooth;
        smooth.reserve(best.size());
        for (const std::int64_t i : best)
            smooth.push_back(point(i));
        return smooth;
    }

    static constexpr std::int32_t eighths = 8; // grid units per pixel
    // How far beside the exact outline a corner may lie, in eighths: well inside the reach, so
    // that edges on from it still have room.
    static constexpr std::int32_t beside = 3;
    // Points per corner at most: the corner, one inside its turn, five along its edge.
    static constexpr std::size_t pointsPerCorner = 7;

    // One step along each direction: 0 right, 1 down, 2 left, 3 up (y down).
    static constexpr int stepX[4] = {1, 0, -1, 0};
    static constexpr int stepY[4] = {0, 1, 0, -1};

    const EighthGridPoint &point(std::int64_t i) const { return m_points[std::size_t(i % m_size)]; }

    static int directionOf(GridPoint from, GridPoint to)
    {
        if (from.y == to.y)
            return to.x > from.x ? 0 : 2;
        if (from.x == to.x)
            return to.y > from.y ? 1 : 3;
        return -1;
    }

    void add(EighthGridPoint p, int direction, int turn = 0, bool fixed = false)
    {
        m_points.push_back(p);
        m_direction.push_back(std::int8_t(direction));
        m_turn.push_back(std::int8_t(turn));
        m_fixed.push_back(fixed);
        m_beside.push_back(false);
    }

    // A point beside the exact outline: taken only where it saves an edge.
    void addBeside(EighthGridPoint p, int direction)
    {
        add(p, direction);
        m_beside.back() = true;
    }

    // Inside the turn at corner k, at the reach from both edges: back along the way in, then
    // along the way out (in eighth pixels). The point before a corner lies on the way in.
    Vector notch(std::size_t k) const
    {
        const int in = m_direction[k > 0 ? k - 1 : std::size_t(m_size) - 1];
        const int out = m_direction[k];
        constexpr double reach = eighths * smoothOutlineReach;
        return {m_points[k].x8 + reach * (stepX[out] - stepX[in]),
                m_points[k].y8 + reach * (stepY[out] - stepY[in])};
    }

    // Only corners repeat: a point half way along an edge repeats only on a bridge, between
    // two bridge ends that are kept anyway.
    void markRepeatedPoints()
    {
        std::vector<std::pair<std::uint64_t, std::size_t>> &keyed = m_cornerKeys;
        std::sort(keyed.begin(), keyed.end());
        for (std::size_t i = 1; i < keyed.size(); ++i)
            if (keyed[i].first == keyed[i - 1].first) {
                m_fixed[keyed[i].second] = true;
                m_fixed[keyed[i - 1].second] = true;
            }
        keyed.clear();
        m_firstFixed = -1;
        for (std::int64_t k = 0; k < m_size && m_firstFixed < 0; ++k)
            if (m_fixed[std::size_t(k)])
                m_firstFixed = k;
    }

    // Calls onReach(j, k) for every point j in (i, last] that an edge from point i may reach;
    // k is j's place in the points.
    template <class OnReach>
    void forEachReachable(std::int64_t i, std::int64_t last, OnReach &&onReach) const
    {
        const auto size = std::size_t(m_size);
        std::size_t k = std::size_t(i % m_size); // j's place in the points
        const EighthGridPoint &from = m_points[k];
        unsigned directions = 1u << m_direction[k];
        bool hasLeft = false;  // bounds of the cone: an edge's direction v keeps
        bool hasRight = false; // cross(v, left) >= 0 and cross(v, right) <= 0
        Vector left{0, 0};
        Vector right{0, 0};
        for (std::int64_t j = i + 1; j <= last; ++j) {
            if (++k == size)
                k = 0;
            const EighthGridPoint &to = m_points[k];
            const Vector v{double(to.x8 - from.x8), double(to.y8 - from.y8)};
            // Points in between may be out of reach, as a staircase's outer corners are.
            if ((!hasLeft || cross(v, left) >= 0) && (!hasRight || cross(v, right) <= 0))
                onReach(j, k);
            if (m_fixed[k])
                return;
            if (m_turn[k] != 0) {
                const Vector at = notch(k);
                const Vector w{at.x - from.x8, at.y - from.y8};
                if (m_turn[k] > 0) {
                    if (!hasLeft || cross(left, w) < 0)
                        left = w;
                    hasLeft = true;
                } else {
                    if (!hasRight || cross(right, w) > 0)
                        right = w;
                    hasRight = true;
                }
                if (hasLeft && hasRight && cross(right, left) < 0)
                    return;
            }
            directions |= 1u << m_direction[k];
            if (directions == 0xf)
                return;
        }
    }

    // The fewest points from `start` round to it again that edges may join, by dynamic
    // programming over the points in order; of those, the fewest beside the exact outline, since
    // arcs fit better through points on it.
    //
    // Along a long slanted edge every point is reached with as few edges as the next ones, and
    // the later ones reach farther: an edge is tried only from the last few points reached with
    // as few edges, so that the time stays near linear in the points.
    std::vector<std::int64_t> fewestFrom(std::int64_t start, bool everyPoint = false)
    {
        constexpr std::size_t lookAhead = 6;
        constexpr std::int32_t unreached = std::numeric_limits<std::int32_t>::max();
        const auto count = std::size_t(m_size);
        m_edges.assign(count + 1, unreached);
        m_previous.assign(count + 1, 0);
        m_besideCount.assign(count + 1, 0);
        m_edges[0] = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (m_edges[i] == unreached ||
                (!everyPoint && i + lookAhead < count && m_edges[i + lookAhead] == m_edges[i]))
                continue;
            const std::int32_t edges = m_edges[i] + 1;
            forEachReachable(
                start + std::int64_t(i), start + m_size, [&](std::int64_t j, std::size_t k) {
                    const auto at = std::size_t(j - start);
                    const std::int32_t besides = m_besideCount[i] + (m_beside[k] ? 1 : 0);
                    if (edges < m_edges[at] ||
                        (edges == m_edges[at] && besides < m_besideCount[at])) {
                        m_edges[at] = edges;
                        m_besideCount[at] = besides;
                        m_previous[at] = std::uint32_t(i);
                    }
                });
        }
        if (m_edges[count] == unreached)
            return fewestFrom(start, true);
        std::vector<std::int64_t> corners;
        for (std::size_t at = m_previous[count]; at != 0; at = m_previous[at])
            corners.push_back(start + std::int64_t(at));
        corners.push_back(start);
        std::reverse(corners.begin(), corners.end());
        return corners;
    }

    std::vector<GridPoint> m_corners;
    SmoothContour m_exact; // the exact corners, the answer when there is nothing to smooth
    std::vector<EighthGridPoint> m_points;
    std::int64_t m_size = 0;
    std::vector<std::int8_t> m_turn;      // at each corner: 1 turning one way, -1 the other, 0 not
    std::vector<std::int8_t> m_direction; // of the edge leaving each point
    std::vector<std::pair<std::uint64_t, std::size_t>> m_cornerKeys; // position, point
    std::vector<bool> m_fixed;  // corners every smooth outline keeps
    std::vector<bool> m_beside; // points beside the exact outline
    std::int64_t m_firstFixed = -1;
    std::vector<std::int32_t> m_edges;       // fewestFrom: the fewest edges to each point
    std::vector<std::uint32_t> m_previous;   // and the point the last of them starts from
    std::vector<std::int32_t> m_besideCount; // and the fewest points beside the outline then
};

} // namespace

SmoothContour smoothContour(const Contour &exact)
{
    // Its buffers serve every contour the thread smooths: most contours are small.
    thread_local ContourSmoother smoother;
    return smoother.smooth(exact);
}

SmoothPolygon smoothPolygon(const PolygonShape &exact)
{
    SmoothPolygon smooth;
    smooth.outline = smoothContour(exact.outline);
    smooth.holes.reserve(exact.holes.size());
    for (const Contour &hole : exact.holes)
        smooth.holes.push_back(smoothContour(hole));
    return smooth;
}
