#include "shapes/PolygonFracture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

struct VerticalEdge
{
    std::int32_t x;
    std::int32_t low; // smaller y
    std::int32_t high;
    std::size_t contour;
    std::size_t from; // index of the edge's first corner in its contour
};

// A hole's bridge, hung after a corner of another contour: at `depth` along that corner's
// outgoing edge (0: at the corner itself).
struct Bridge
{
    std::size_t corner; // in the numbering of all corners of all contours
    std::int32_t depth;
    GridPoint foot;
    std::size_t hole; // contour index
};

// Leftmost corner of a contour, topmost among those.
std::size_t anchorOf(const Contour &contour)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < contour.size(); ++i) {
        const GridPoint &p = contour[i];
        const GridPoint &b = contour[best];
        if (p.x < b.x || (p.x == b.x && p.y < b.y))
            best = i;
    }
    return best;
}

// For each query height, the highest-ranked range holding it; ranges come in rising rank.
class LatestRange
{
public:
    explicit LatestRange(std::size_t size) : m_size(size), m_rank(2 * size, none) {}

    void add(std::size_t first, std::size_t end, std::int64_t rank)
    {
        for (first += m_size, end += m_size; first < end; first /= 2, end /= 2) {
            if (first & 1)
                m_rank[first++] = rank;
            if (end & 1)
                m_rank[--end] = rank;
        }
    }

    std::int64_t latest(std::size_t at) const
    {
        std::int64_t rank = none;
        for (at += m_size; at > 0; at /= 2)
            rank = std::max(rank, m_rank[at]);
        return rank;
    }

    static constexpr std::int64_t none = -1;

private:
    std::size_t m_size;
    std::vector<std::int64_t> m_rank;
};

} // namespace

FracturedOutline fracture(const PolygonShape &polygon)
{
    if (polygon.holes.empty())
        return polygon.outline;

    // Contour 0 is the outline, contour h + 1 hole h.
    std::vector<const Contour *> contours{&polygon.outline};
    for (const Contour &hole : polygon.holes)
        contours.push_back(&hole);
    std::vector<std::size_t> firstCorner{0};
    for (const Contour *contour : contours)
        firstCorner.push_back(firstCorner.back() + contour->size());

    std::vector<VerticalEdge> edges;
    for (std::size_t c = 0; c < contours.size(); ++c) {
        const Contour &contour = *contours[c];
        for (std::size_t i = 0; i < contour.size(); ++i) {
            const GridPoint &a = contour[i];
            const GridPoint &b = contour[(i + 1) % contour.size()];
            if (a.x == b.x)
                edges.push_back({a.x, std::min(a.y, b.y), std::max(a.y, b.y), c, i});
        }
    }
    std::sort(edges.begin(), edges.end(),
              [](const VerticalEdge &a, const VerticalEdge &b) { return a.x < b.x; });

    std::vector<std::size_t> anchors(contours.size());
    std::vector<std::size_t> holesByX;
    std::vector<std::int32_t> heights;
    for (std::size_t c = 1; c < contours.size(); ++c) {
        anchors[c] = anchorOf(*contours[c]);
        holesByX.push_back(c);
        heights.push_back((*contours[c])[anchors[c]].y);
    }
    const auto anchorPoint = [&](std::size_t c) { return (*contours[c])[anchors[c]]; };
    std::sort(holesByX.begin(), holesByX.end(),
              [&](std::size_t a, std::size_t b) { return anchorPoint(a).x < anchorPoint(b).x; });
    std::sort(heights.begin(), heights.end());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    const auto heightIndex = [&](std::int32_t y) {
        return std::size_t(std::lower_bound(heights.begin(), heights.end(), y) - heights.begin());
    };

    // Sweep from the left: by the time a hole's anchor comes, every vertical edge left of it is
    // in, and the latest one holding the anchor's height is the nearest to its left.
    std::vector<Bridge> bridges;
    LatestRange latest(heights.size());
    std::size_t nextEdge = 0;
    for (const std::size_t hole : holesByX) {
        const GridPoint anchor = anchorPoint(hole);
        for (; nextEdge < edges.size() && edges[nextEdge].x < anchor.x; ++nextEdge) {
            const VerticalEdge &edge = edges[nextEdge];
            latest.add(heightIndex(edge.low), heightIndex(edge.high + 1), std::int64_t(nextEdge));
        }
        const std::int64_t rank = latest.latest(heightIndex(anchor.y));
        if (rank == LatestRange::none)
            continue; // not inside the outline: breaks PolygonShape's rules
        const VerticalEdge &edge = edges[std::size_t(rank)];
        const Contour &target = *contours[edge.contour];
        const std::size_t to = (edge.from + 1) % target.size();
        const GridPoint foot{edge.x, anchor.y};
        const std::size_t base = firstCorner[edge.contour];
        if (foot == target[to])
            bridges.push_back({base + to, 0, foot, hole});
        else
            bridges.push_back(
                {base + edge.from, std::abs(foot.y - target[edge.from].y), foot, hole});
    }

    // Bridges hung after each corner, nearest first.
    std::sort(bridges.begin(), bridges.end(), [](const Bridge &a, const Bridge &b) {
        return a.corner < b.corner || (a.corner == b.corner && a.depth < b.depth);
    });
    std::vector<std::size_t> bridgesAt(firstCorner.back() + 1, 0);
    for (const Bridge &bridge : bridges)
        ++bridgesAt[bridge.corner + 1];
    for (std::size_t i = 1; i < bridgesAt.size(); ++i)
        bridgesAt[i] += bridgesAt[i - 1];

    // Walk the outline; at a bridge, walk its hole from the anchor round to the anchor and come
    // back. Holes hang on holes, so the walk keeps its own stack.
    struct Walk
    {
        std::size_t contour;
        std::size_t step;       // corners walked
        std::size_t nextBridge; // of the current corner
    };
    FracturedOutline out;
    out.reserve(firstCorner.back() + 3 * bridges.size());
    std::vector<Walk> walks{{0, 0, std::numeric_limits<std::size_t>::max()}};
    while (!walks.empty()) {
        Walk &walk = walks.back();
        const Contour &contour = *contours[walk.contour];
        const std::size_t start = walk.contour == 0 ? 0 : anchors[walk.contour];
        if (walk.step == contour.size()) {
            const std::size_t finished = walk.contour;
            walks.pop_back();
            if (walks.empty())
                break;
            out.push_back(anchorPoint(finished));
            out.push_back(bridges[walks.back().nextBridge++].foot);
            continue;
        }
        const std::size_t corner = (start + walk.step) % contour.size();
        const std::size_t global = firstCorner[walk.contour] + corner;
        if (walk.nextBridge == std::numeric_limits<std::size_t>::max()) {
            out.push_back(contour[corner]);
            walk.nextBridge = bridgesAt[global];
        }
        if (walk.nextBridge < bridgesAt[global + 1]) {
            const Bridge &bridge = bridges[walk.nextBridge];
            if (bridge.depth > 0)
                out.push_back(bridge.foot);
            walks.push_back({bridge.hole, 0, std::numeric_limits<std::size_t>::max()});
            continue;
        }
        ++walk.step;
        walk.nextBridge = std::numeric_limits<std::size_t>::max();
    }
    return out;
}
