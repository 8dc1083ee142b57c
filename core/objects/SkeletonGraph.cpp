#include "objects/SkeletonGraph.h"

#include "objects/Skeleton.h"

#include <algorithm>
#include <bit>

namespace {

struct Pixel
{
    int x;
    int y;

    friend bool operator==(Pixel, Pixel) = default;
};

class Tracer
{
public:
    explicit Tracer(const PixelFlags &skeleton)
        : m_skeleton(skeleton), m_width(std::uint32_t(skeleton.width())),
          m_visited(skeleton.width(), skeleton.height()),
          m_nodes(skeleton.width(), skeleton.height())
    {
    }

    SkeletonGraph trace()
    {
        m_rowStart.assign(std::size_t(m_skeleton.height()) + 1, 0);
        m_skeleton.forEachSet([&](int x, int y) {
            if (neighbourCount(m_skeleton.ring(x, y)) != 2) {
                m_nodes.set(x, y);
                m_nodePixels.push_back(indexOf({x, y}));
                ++m_rowStart[std::size_t(y) + 1];
            }
        });
        for (std::size_t r = 1; r < m_rowStart.size(); ++r)
            m_rowStart[r] += m_rowStart[r - 1];
        groupNodes();
        for (std::size_t id = 0; id < m_graph.nodes.size(); ++id) {
            const SkeletonNode node = m_graph.nodes[id];
            for (std::uint32_t i = 0; i < node.count; ++i) {
                const Pixel p = pixelOf(m_graph.nodePixels[node.first + i]);
                forEachNeighbour(p, [&](Pixel n) {
                    if (!isNode(n) && !m_visited.test(n.x, n.y))
                        walk(p, n, int(id));
                });
            }
        }
        // What is left are closed loops without nodes: their pixels, found a word at a time,
        // looking again after each walk.
        for (int y = 0; y < m_skeleton.height(); ++y) {
            const std::uint64_t *skeleton = m_skeleton.rowWords(y);
            const std::uint64_t *visited = m_visited.rowWords(y);
            const std::uint64_t *nodes = m_nodes.rowWords(y);
            for (int w = 0; w < m_skeleton.wordsPerRow(); ++w) {
                std::uint64_t left = skeleton[w] & ~visited[w] & ~nodes[w];
                while (left != 0) {
                    const int bit = std::countr_zero(left);
                    const Pixel p{w * 64 + bit, y};
                    m_visited.set(p.x, p.y);
                    Pixel first = p;
                    forEachNeighbour(p, [&](Pixel n) { first = n; });
                    walk(p, first, -1);
                    left = skeleton[w] & ~visited[w] & ~nodes[w] & ~std::uint64_t(0) << bit;
                }
            }
        }
        return std::move(m_graph);
    }

private:
    std::uint32_t indexOf(Pixel p) const
    {
        return std::uint32_t(p.y) * m_width + std::uint32_t(p.x);
    }
    Pixel pixelOf(std::uint32_t index) const
    {
        return {int(index % m_width), int(index / m_width)};
    }
    // Only for skeleton pixels.
    bool isNode(Pixel p) const { return m_nodes.test(p.x, p.y); }

    // Calls visit(neighbour) for each skeleton neighbour of p, counter-clockwise from the east.
    template <class Visit> void forEachNeighbour(Pixel p, Visit &&visit) const
    {
        for (unsigned ring = m_skeleton.ring(p.x, p.y); ring != 0; ring &= ring - 1) {
            const int i = std::countr_zero(ring);
            visit(Pixel{p.x + neighbourX[i], p.y + neighbourY[i]});
        }
    }

    // Touching node pixels make one node.
    void groupNodes()
    {
        std::vector<int> nodeOfPixel(m_nodePixels.size(), -1);
        std::vector<Pixel> stack;
        for (std::size_t start = 0; start < m_nodePixels.size(); ++start) {
            if (nodeOfPixel[start] >= 0)
                continue;
            const int id = int(m_graph.nodes.size());
            SkeletonNode node;
            node.first = std::uint32_t(m_graph.nodePixels.size());
            nodeOfPixel[start] = id;
            stack.assign(1, pixelOf(m_nodePixels[start]));
            while (!stack.empty()) {
                const Pixel at = stack.back();
                stack.pop_back();
                m_graph.nodePixels.push_back(indexOf(at));
                forEachNeighbour(at, [&](Pixel n) {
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

    // Where a node pixel is in m_nodePixels: among the few of its row.
    std::size_t position(Pixel p) const
    {
        const auto first = m_nodePixels.begin() + std::ptrdiff_t(m_rowStart[std::size_t(p.y)]);
        const auto last = m_nodePixels.begin() + std::ptrdiff_t(m_rowStart[std::size_t(p.y) + 1]);
        return std::size_t(std::lower_bound(first, last, indexOf(p)) - m_nodePixels.begin());
    }

    void walk(Pixel start, Pixel first, int fromNode)
    {
        std::vector<std::uint32_t> &pixels = m_graph.chainPixels;
        SkeletonChain chain;
        chain.from = fromNode;
        chain.first = pixels.size();
        pixels.push_back(indexOf(start));
        pixels.push_back(indexOf(first));
        m_visited.set(first.x, first.y);
        Pixel previous = start;
        Pixel at = first;
        bool atNode = isNode(at);
        while (!atNode) {
            // Not a node: exactly two neighbours, one of them the pixel before.
            Pixel next = at;
            for (unsigned ring = m_skeleton.ring(at.x, at.y); ring != 0; ring &= ring - 1) {
                const int i = std::countr_zero(ring);
                const Pixel n{at.x + neighbourX[i], at.y + neighbourY[i]};
                if (!(n == previous)) {
                    next = n;
                    break;
                }
            }
            if (next == at)
                break;
            const bool nextIsNode = isNode(next);
            if (!nextIsNode && m_visited.test(next.x, next.y)) {
                if (next == start)
                    pixels.push_back(indexOf(next)); // a loop closes where it began
                break;
            }
            m_visited.set(next.x, next.y);
            pixels.push_back(indexOf(next));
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
    PixelFlags m_nodes;
    std::vector<std::uint32_t> m_nodePixels; // in increasing order
    std::vector<std::size_t> m_rowStart;     // where each row's node pixels begin
    std::vector<int> m_nodeOf;               // node id of each of m_nodePixels
    SkeletonGraph m_graph;
};

} // namespace

SkeletonGraph traceSkeleton(const PixelFlags &skeleton)
{
    return Tracer(skeleton).trace();
}
