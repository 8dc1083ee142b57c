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
    GridPoint anchor;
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

// Leftmost corner, topmost among those: where a hole's bridge leaves.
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
// Items with key k end up at [(*starts)[k], (*starts)[k + 1]).
template <class T>
std::vector<T> sortedByKey(const std::vector<T> &items, const std::vector<std::uint32_t> &keys,
                           std::size_t keyCount, std::vector<std::uint32_t> *starts = nullptr)
{
    std::vector<std::uint32_t> at(keyCount + 1, 0);
    for (const std::uint32_t key : keys)
        ++at[key + 1];
    for (std::size_t k = 1; k <= keyCount; ++k)
        at[k] += at[k - 1];
    if (starts)
        *starts = at;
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

// Bridges every hole to the contours left of it, then walks them all as one outline.
class Fracturer
{
public:
    explicit Fracturer(const PolygonShape &polygon)
    {
        // Contour 0 is the outline, contour h + 1 hole h.
        m_contours.push_back(&polygon.outline);
        for (const Contour &hole : polygon.holes)
            m_contours.push_back(&hole);
        for (const Contour *contour : m_contours)
            m_corners += contour->size();
        // A hole's walk starts at its anchor, the outline's at its first corner.
        m_anchors.assign(m_contours.size(), 0);
        for (std::size_t c = 1; c < m_contours.size(); ++c)
            m_anchors[c] = std::uint32_t(anchorOf(*m_contours[c]));
    }

    FracturedOutline run()
    {
        findBridges();
        groupBridges();
        return walk();
    }

private:
    GridPoint anchorPoint(std::uint32_t contour) const
    {
        return (*m_contours[contour])[m_anchors[contour]];
    }

    // Sweeps from the left: by the time a hole's anchor comes, every vertical edge left of it
    // is in, and the latest one holding the anchor's height is the nearest to its left.
    void findBridges()
    {
        // Everything lies within the outline's box.
        GridPoint low = m_contours[0]->front();
        GridPoint high = low;
        for (const GridPoint &p : *m_contours[0]) {
            low = {std::min(low.x, p.x), std::min(low.y, p.y)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y)};
        }
        const auto columns = std::size_t(high.x - low.x + 1);

        // Vertical edges by column: edges[edgesAt[x - low.x] .. edgesAt[x - low.x + 1]).
        std::vector<VerticalEdge> edges;
        std::vector<std::uint32_t> edgeColumns;
        edges.reserve(m_corners / 2);
        edgeColumns.reserve(m_corners / 2);
        for (std::uint32_t c = 0; c < m_contours.size(); ++c) {
            const Contour &contour = *m_contours[c];
            for (std::size_t i = 0; i < contour.size(); ++i) {
                const GridPoint &a = contour[i];
                const GridPoint &b = contour[i + 1 < contour.size() ? i + 1 : 0];
                if (a.x == b.x) {
                    edges.push_back({std::min(a.y, b.y), std::max(a.y, b.y), c, std::uint32_t(i)});
                    edgeColumns.push_back(std::uint32_t(a.x - low.x));
                }
            }
        }
        std::vector<std::uint32_t> edgesAt;
        edges = sortedByKey(edges, edgeColumns, columns, &edgesAt);
        edgeColumns = {};
        std::vector<Hole> holes;
        std::vector<std::uint32_t> holeColumns;
        for (std::uint32_t c = 1; c < m_contours.size(); ++c) {
            holes.push_back({anchorPoint(c), c});
            holeColumns.push_back(std::uint32_t(holes.back().anchor.x - low.x));
        }
        holes = sortedByKey(holes, holeColumns, columns);

        m_bridges.reserve(holes.size());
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
            const Contour &target = *m_contours[edge.contour];
            const std::uint32_t to = edge.from + 1 < target.size() ? edge.from + 1 : 0;
            const GridPoint foot{target[edge.from].x, hole.anchor.y};
            if (foot == target[to])
                m_bridges.push_back({edge.contour, to, 0, foot, hole.contour});
            else
                m_bridges.push_back({edge.contour, edge.from,
                                     std::abs(foot.y - target[edge.from].y), foot, hole.contour});
        }
    }

    // The bridges hung on contour c become m_bridges[m_bridgesOf[c] .. m_bridgesOf[c + 1]), by
    // corner and nearest first.
    void groupBridges()
    {
        std::vector<std::uint32_t> contours;
        for (const Bridge &bridge : m_bridges)
            contours.push_back(bridge.contour);
        m_bridges = sortedByKey(m_bridges, contours, m_contours.size(), &m_bridgesOf);
        for (std::size_t c = 0; c < m_contours.size(); ++c)
            if (m_bridgesOf[c + 1] - m_bridgesOf[c] > 1)
                std::sort(
                    m_bridges.begin() + m_bridgesOf[c], m_bridges.begin() + m_bridgesOf[c + 1],
                    [](const Bridge &a, const Bridge &b) {
                        return a.corner < b.corner || (a.corner == b.corner && a.depth < b.depth);
                    });
    }

    struct Walk
    {
        std::uint32_t contour;
        std::uint32_t step;  // corners walked, from the anchor on
        std::uint32_t taken; // bridges walked
        std::uint32_t first; // of the contour's bridges, the first one met
    };

    // A walk meets the bridges of its contour in order, starting with the first one at or
    // after its anchor.
    Walk startWalk(std::uint32_t contour) const
    {
        const auto begin = m_bridges.begin() + m_bridgesOf[contour];
        const auto end = m_bridges.begin() + m_bridgesOf[contour + 1];
        const auto first = std::partition_point(
            begin, end, [&](const Bridge &b) { return b.corner < m_anchors[contour]; });
        return Walk{contour, 0, 0, std::uint32_t(first - begin)};
    }

    // The bridge a walk meets next, if any is left.
    const Bridge *nextBridge(const Walk &walk) const
    {
        const std::uint32_t count = m_bridgesOf[walk.contour + 1] - m_bridgesOf[walk.contour];
        if (walk.taken == count)
            return nullptr;
        return &m_bridges[m_bridgesOf[walk.contour] + (walk.first + walk.taken) % count];
    }

    // Corners [from, to) of a walk, counted from its anchor.
    void walkCorners(const Walk &walk, std::uint32_t from, std::uint32_t to,
                     FracturedOutline &out) const
    {
        const Contour &contour = *m_contours[walk.contour];
        const auto size = std::uint32_t(contour.size());
        const std::uint32_t anchor = m_anchors[walk.contour];
        const std::uint32_t split = size - anchor; // steps up to the contour's end
        if (from < split)
            out.insert(out.end(), contour.begin() + anchor + from,
                       contour.begin() + anchor + std::min(to, split));
        if (to > split)
            out.insert(out.end(), contour.begin() + (std::max(from, split) - split),
                       contour.begin() + (to - split));
    }

    // Walks the outline; at a bridge, walks its hole from the anchor round to the anchor and
    // comes back. Holes hang on holes, so the walk keeps its own stack.
    FracturedOutline walk() const
    {
        FracturedOutline out;
        out.reserve(m_corners + 3 * m_bridges.size());
        std::vector<Walk> walks{startWalk(0)};
        while (!walks.empty()) {
            Walk &walk = walks.back();
            const auto size = std::uint32_t(m_contours[walk.contour]->size());
            if (const Bridge *bridge = nextBridge(walk)) {
                const std::uint32_t anchor = m_anchors[walk.contour];
                const std::uint32_t step = bridge->corner >= anchor
                                               ? bridge->corner - anchor
                                               : bridge->corner + size - anchor;
                if (walk.step <= step) {
                    walkCorners(walk, walk.step, step + 1, out);
                    walk.step = step + 1;
                }
                if (bridge->depth > 0)
                    out.push_back(bridge->foot);
                walks.push_back(startWalk(bridge->hole));
                continue;
            }
            walkCorners(walk, walk.step, size, out);
            const std::uint32_t finished = walk.contour;
            walks.pop_back();
            if (walks.empty())
                break;
            // Back over the bridge.
            out.push_back(anchorPoint(finished));
            out.push_back(nextBridge(walks.back())->foot);
            ++walks.back().taken;
        }
        return out;
    }

    std::vector<const Contour *> m_contours;
    std::vector<std::uint32_t> m_anchors;
    std::size_t m_corners = 0;
    std::vector<Bridge> m_bridges;
    std::vector<std::uint32_t> m_bridgesOf;
};

} // namespace

FracturedOutline fracture(const PolygonShape &polygon)
{
    if (polygon.holes.empty())
        return polygon.outline;
    return Fracturer(polygon).run();
}
