#include "objects/SkeletonGraph.h"

#include "objects/Skeleton.h"

#include <algorithm>
#include <bit>

namespace {

class Tracer
{
public:
    explicit Tracer(const PixelFlags &skeleton)
        : m_skeleton(skeleton), m_width(std::uint32_t(skeleton.width())),
          m_visited(skeleton.width(), skeleton.height())
    {
    }

    SkeletonGraph trace()
    {
        m_skeleton.forEachSet([&](int x, int y) {
            if (isNode(x, y))
                m_nodePixels.push_back(indexOf(x, y));
        });
        groupNodes();
        for (std::size_t id = 0; id < m_graph.nodes.size(); ++id) {
            const SkeletonNode node = m_graph.nodes[id];
            for (std::uint32_t i = 0; i < node.count; ++i) {
                const std::uint32_t p = m_graph.nodePixels[node.first + i];
                forEachNeighbour(p, [&](std::uint32_t n) {
                    if (!isNode(n) && !visited(n))
                        walk(p, n, int(id));
                });
            }
        }
        // What is left are closed loops without nodes.
        m_skeleton.forEachSet([&](int x, int y) {
            const std::uint32_t p = indexOf(x, y);
            if (isNode(x, y) || visited(p))
                return;
            m_visited.set(x, y);
            std::uint32_t first = p;
            forEachNeighbour(p, [&](std::uint32_t n) { first = n; });
            walk(p, first, -1);
        });
        return std::move(m_graph);
    }

private:
    std::uint32_t indexOf(int x, int y) const
    {
        return std::uint32_t(y) * m_width + std::uint32_t(x);
    }
    int xOf(std::uint32_t p) const { return int(p % m_width); }
    int yOf(std::uint32_t p) const { return int(p / m_width); }
    bool isNode(int x, int y) const { return neighbourCount(m_skeleton.ring(x, y)) != 2; }
    bool isNode(std::uint32_t p) const { return isNode(xOf(p), yOf(p)); }
    bool visited(std::uint32_t p) const { return m_visited.test(xOf(p), yOf(p)); }

    // Calls visit(index) for each skeleton neighbour of p, counter-clockwise from the east.
    template <class Visit> void forEachNeighbour(std::uint32_t p, Visit &&visit) const
    {
        const int x = xOf(p);
        const int y = yOf(p);
        for (unsigned ring = m_skeleton.ring(x, y); ring != 0; ring &= ring - 1) {
            const int i = std::countr_zero(ring);
            visit(indexOf(x + neighbourX[i], y + neighbourY[i]));
        }
    }

    // Touching node pixels make one node.
    void groupNodes()
    {
        std::vector<int> nodeOfPixel(m_nodePixels.size(), -1);
        std::vector<std::uint32_t> stack;
        for (std::size_t start = 0; start < m_nodePixels.size(); ++start) {
            if (nodeOfPixel[start] >= 0)
                continue;
            const int id = int(m_graph.nodes.size());
            SkeletonNode node;
            node.first = std::uint32_t(m_graph.nodePixels.size());
            nodeOfPixel[start] = id;
            stack.assign(1, m_nodePixels[start]);
            while (!stack.empty()) {
                const std::uint32_t at = stack.back();
                stack.pop_back();
                m_graph.nodePixels.push_back(at);
                forEachNeighbour(at, [&](std::uint32_t n) {
                    if (!isNode(n))
                        return;
                    int &owner = nodeOfPixel[position(n)];
                    if (owner < 0) {
                        owner = id;
                        stack.push_back(n);
                    }
                });
            }
            node.count = std::uint32_t(m_graph.nodePixels.size()) - node.first;
            m_graph.nodes.push_back(node);
        }
        m_nodeOf = std::move(nodeOfPixel);
    }

    std::size_t position(std::uint32_t nodePixel) const
    {
        return std::size_t(std::lower_bound(m_nodePixels.begin(), m_nodePixels.end(), nodePixel) -
                           m_nodePixels.begin());
    }

    void walk(std::uint32_t start, std::uint32_t first, int fromNode)
    {
        std::vector<std::uint32_t> &pixels = m_graph.chainPixels;
        SkeletonChain chain;
        chain.from = fromNode;
        chain.first = pixels.size();
        pixels.push_back(start);
        pixels.push_back(first);
        m_visited.set(xOf(first), yOf(first));
        std::uint32_t previous = start;
        std::uint32_t at = first;
        bool atNode = isNode(at);
        while (!atNode) {
            std::uint32_t next = at;
            forEachNeighbour(at, [&](std::uint32_t n) {
                if (n != previous && next == at)
                    next = n;
            });
            if (next == at)
                break;
            const bool nextIsNode = isNode(next);
            if (visited(next) && !nextIsNode) {
                if (next == start)
                    pixels.push_back(next); // a loop closes where it began
                break;
            }
            m_visited.set(xOf(next), yOf(next));
            pixels.push_back(next);
            previous = at;
            at = next;
            atNode = nextIsNode;
        }
        chain.count = std::uint32_t(pixels.size() - chain.first);
        if (atNode)
            chain.to = m_nodeOf[position(at)];
        // A few pixels from a node back into it close no real loop: a knot of the skeleton.
        if (chain.from >= 0 && chain.from == chain.to && chain.count <= 8) {
            pixels.resize(chain.first);
            return;
        }
        if (chain.from >= 0)
            ++m_graph.nodes[std::size_t(chain.from)].chainEnds;
        if (chain.to >= 0)
            ++m_graph.nodes[std::size_t(chain.to)].chainEnds;
        m_graph.chains.push_back(chain);
    }

    const PixelFlags &m_skeleton;
    std::uint32_t m_width;
    PixelFlags m_visited;
    std::vector<std::uint32_t> m_nodePixels; // sorted
    std::vector<int> m_nodeOf;               // node id of each of m_nodePixels
    SkeletonGraph m_graph;
};

} // namespace

SkeletonGraph traceSkeleton(const PixelFlags &skeleton)
{
    return Tracer(skeleton).trace();
}
