#include "shapes/PolygonFracture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

struct VerticalEdge
{
    std::int32_t low; // smaller y
    std::int32_t high;
    std::uint32_t contour;
    std::uint32_t from; // index of the edge's first corner in its contour
};

struct Hole
{
    GridPoint anchor; // leftmost corner, topmost among those
    std::uint32_t contour;
};

// A hole's bridge, hung on corner `corner` of contour `contour`: at `depth` along the corner's
// outgoing edge (0: at the corner itself).
struct Bridge
{
    std::uint32_t contour;
    std::uint32_t corner;
    std::int32_t depth;
    GridPoint foot;
    std::uint32_t hole; // contour index
};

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

// Items in the order of their keys, small integers below `keyCount`: a counting sort, stable.
// Items with key k end up at [starts[k], starts[k + 1]).
template <class T>
std::vector<T> sortedByKey(const std::vector<T> &items, const std::vector<std::uint32_t> &keys,
                           std::size_t keyCount, std::vector<std::uint32_t> &starts)
{
    starts.assign(keyCount + 1, 0);
    for (const std::uint32_t key : keys)
        ++starts[key + 1];
    for (std::size_t k = 1; k <= keyCount; ++k)
        starts[k] += starts[k - 1];
    std::vector<std::uint32_t> at(starts.begin(), starts.end() - 1);
    std::vector<T> sorted(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        sorted[at[keys[i]]++] = items[i];
    return sorted;
}

// For each height, the highest-ranked range holding it; ranges come in rising rank.
class LatestRange
{
public:
    explicit LatestRange(std::size_t size) : m_size(size), m_rank(2 * size, none) {}

    void add(std::size_t first, std::size_t end, std::int32_t rank)
    {
        for (first += m_size, end += m_size; first < end; first /= 2, end /= 2) {
            if (first & 1)
                m_rank[first++] = rank;
            if (end & 1)
                m_rank[--end] = rank;
        }
    }

    std::int32_t latest(std::size_t at) const
    {
        std::int32_t rank = none;
        for (at += m_size; at > 0; at /= 2)
            rank = std::max(rank, m_rank[at]);
        return rank;
    }

    static constexpr std::int32_t none = -1;

private:
    std::size_t m_size;
    std::vector<std::int32_t> m_rank;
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
    std::size_t corners = 0;
    for (const Contour *contour : contours)
        corners += contour->size();
    // Everything lies within the outline's box.
    GridPoint low = polygon.outline.front();
    GridPoint high = low;
    for (const GridPoint &p : polygon.outline) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y)};
    }
    const auto columns = std::size_t(high.x - low.x + 1);

    // Vertical edges by column: edges[edgesAt[x - low.x] .. edgesAt[x - low.x + 1]).
    std::vector<VerticalEdge> edges;
    std::vector<std::uint32_t> edgeColumns;
    edges.reserve(corners / 2);
    edgeColumns.reserve(corners / 2);
    std::vector<Hole> holes;
    holes.reserve(polygon.holes.size());
    std::vector<std::uint32_t> anchors(contours.size(), 0);
    for (std::uint32_t c = 0; c < contours.size(); ++c) {
        const Contour &contour = *contours[c];
        for (std::size_t i = 0; i < contour.size(); ++i) {
            const GridPoint &a = contour[i];
            const GridPoint &b = contour[i + 1 < contour.size() ? i + 1 : 0];
            if (a.x == b.x) {
                edges.push_back({std::min(a.y, b.y), std::max(a.y, b.y), c, std::uint32_t(i)});
                edgeColumns.push_back(std::uint32_t(a.x - low.x));
            }
        }
        if (c > 0) {
            anchors[c] = std::uint32_t(anchorOf(contour));
            holes.push_back({contour[anchors[c]], c});
        }
    }
    std::vector<std::uint32_t> edgesAt;
    edges = sortedByKey(edges, edgeColumns, columns, edgesAt);
    edgeColumns = {};
    std::vector<std::uint32_t> holeColumns;
    for (const Hole &hole : holes)
        holeColumns.push_back(std::uint32_t(hole.anchor.x - low.x));
    std::vector<std::uint32_t> holesAt;
    holes = sortedByKey(holes, holeColumns, columns, holesAt);

    // Sweep from the left: by the time a hole's anchor comes, every vertical edge left of it is
    // in, and the latest one holding the anchor's height is the nearest to its left.
    std::vector<Bridge> bridges;
    bridges.reserve(holes.size());
    LatestRange latest(std::size_t(high.y - low.y + 1));
    std::size_t nextColumn = 0;
    for (const Hole &hole : holes) {
        for (; nextColumn < std::size_t(hole.anchor.x - low.x); ++nextColumn) {
            for (std::uint32_t e = edgesAt[nextColumn]; e < edgesAt[nextColumn + 1]; ++e)
                latest.add(std::size_t(edges[e].low - low.y),
                           std::size_t(edges[e].high - low.y + 1), std::int32_t(e));
        }
        const std::int32_t rank = latest.latest(std::size_t(hole.anchor.y - low.y));
        if (rank == LatestRange::none)
            continue; // not inside the outline: breaks PolygonShape's rules
        const VerticalEdge &edge = edges[std::size_t(rank)];
        const Contour &target = *contours[edge.contour];
        const std::uint32_t to = edge.from + 1 < target.size() ? edge.from + 1 : 0;
        const GridPoint foot{target[edge.from].x, hole.anchor.y};
        if (foot == target[to])
            bridges.push_back({edge.contour, to, 0, foot, hole.contour});
        else
            bridges.push_back({edge.contour, edge.from, std::abs(foot.y - target[edge.from].y),
                               foot, hole.contour});
    }

    // The bridges hung on contour c are bridges[bridgesOf[c] .. bridgesOf[c + 1]), by corner
    // and nearest first.
    std::vector<std::uint32_t> bridgeContours;
    for (const Bridge &bridge : bridges)
        bridgeContours.push_back(bridge.contour);
    std::vector<std::uint32_t> bridgesOf;
    bridges = sortedByKey(bridges, bridgeContours, contours.size(), bridgesOf);
    for (std::size_t c = 0; c < contours.size(); ++c)
        if (bridgesOf[c + 1] - bridgesOf[c] > 1)
            std::sort(bridges.begin() + bridgesOf[c], bridges.begin() + bridgesOf[c + 1],
                      [](const Bridge &a, const Bridge &b) {
                          return a.corner < b.corner || (a.corner == b.corner && a.depth < b.depth);
                      });

    // Walk the outline; at a bridge, walk its hole from the anchor round to the anchor and come
    // back. Holes hang on holes, so the walk keeps its own stack. A walk meets the bridges of
    // its contour in order, starting with the first one at or after its anchor.
    struct Walk
    {
        std::uint32_t contour;
        std::uint32_t step;  // corners walked, from the anchor on
        std::uint32_t taken; // bridges walked
        std::uint32_t first; // of the contour's bridges, the first one met
    };
    const auto startWalk = [&](std::uint32_t contour) {
        const auto begin = bridges.begin() + bridgesOf[contour];
        const auto end = bridges.begin() + bridgesOf[contour + 1];
        const auto first = std::partition_point(
            begin, end, [&](const Bridge &b) { return b.corner < anchors[contour]; });
        return Walk{contour, 0, 0, std::uint32_t(first - begin)};
    };
    FracturedOutline out;
    out.reserve(corners + 3 * bridges.size());
    // Corners [from, to) of a walk, counted from its anchor.
    const auto walkCorners = [&](const Walk &walk, std::uint32_t from, std::uint32_t to) {
        const Contour &contour = *contours[walk.contour];
        const auto size = std::uint32_t(contour.size());
        const std::uint32_t anchor = anchors[walk.contour];
        const std::uint32_t split = size - anchor; // steps up to the contour's end
        if (from < split)
            out.insert(out.end(), contour.begin() + anchor + from,
                       contour.begin() + anchor + std::min(to, split));
        if (to > split)
            out.insert(out.end(), contour.begin() + (std::max(from, split) - split),
                       contour.begin() + (to - split));
    };
    std::vector<Walk> walks{startWalk(0)};
    while (!walks.empty()) {
        Walk &walk = walks.back();
        const auto size = std::uint32_t(contours[walk.contour]->size());
        const std::uint32_t count = bridgesOf[walk.contour + 1] - bridgesOf[walk.contour];
        if (walk.taken < count) {
            const Bridge &bridge =
                bridges[bridgesOf[walk.contour] + (walk.first + walk.taken) % count];
            const std::uint32_t anchor = anchors[walk.contour];
            const std::uint32_t step =
                bridge.corner >= anchor ? bridge.corner - anchor : bridge.corner + size - anchor;
            if (walk.step <= step) {
                walkCorners(walk, walk.step, step + 1);
                walk.step = step + 1;
            }
            if (bridge.depth > 0)
                out.push_back(bridge.foot);
            walks.push_back(startWalk(bridge.hole));
            continue;
        }
        walkCorners(walk, walk.step, size);
        const std::uint32_t finished = walk.contour;
        walks.pop_back();
        if (walks.empty())
            break;
        // Back over the bridge.
        Walk &from = walks.back();
        const std::uint32_t fromCount = bridgesOf[from.contour + 1] - bridgesOf[from.contour];
        out.push_back((*contours[finished])[anchors[finished]]);
        out.push_back(
            bridges[bridgesOf[from.contour] + (from.first + from.taken) % fromCount].foot);
        ++from.taken;
    }
    return out;
}
