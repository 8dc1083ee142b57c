#include "objects/SkeletonGraph.h"

#include "objects/ParallelSlices.h"
#include "objects/Skeleton.h"

#include <algorithm>
#include <bit>
#include <numeric>

namespace {

struct Pixel
{
    int x;
    int y;

    friend bool operator==(Pixel, Pixel) = default;
};

// Calls visit(neighbour) for each skeleton neighbour of p, counter-clockwise from the east.
template <class Visit> void forEachNeighbour(const PixelFlags &skeleton, Pixel p, Visit &&visit)
{
    for (unsigned ring = skeleton.ring(p.x, p.y); ring != 0; ring &= ring - 1) {
        const int i = std::countr_zero(ring);
        visit(Pixel{p.x + neighbourX[i], p.y + neighbourY[i]});
    }
}

// The skeleton's nodes: its pixels that do not have exactly two skeleton neighbours, flagged,
// and grouped where they touch.
class Nodes
{
public:
    Nodes(const PixelFlags &skeleton, int threads, SkeletonGraph &graph)
        : m_skeleton(skeleton), m_width(std::uint32_t(skeleton.width())),
          m_flags(skeleton.width(), skeleton.height())
    {
        findPixels(threads);
        group(graph);
    }

    const PixelFlags &flags() const { return m_flags; }
    std::size_t skeletonPixels() const { return m_skeletonPixels; }
    // Only for skeleton pixels.
    bool contains(Pixel p) const { return m_flags.test(p.x, p.y); }
    // The node a node pixel belongs to.
    int of(Pixel p) const { return m_nodeOf[position(p)]; }

    std::uint32_t indexOf(Pixel p) const
    {
        return std::uint32_t(p.y) * m_width + std::uint32_t(p.x);
    }
    Pixel pixelOf(std::uint32_t index) const
    {
        return {int(index % m_width), int(index / m_width)};
    }

private:
    // Rows shared among the threads, each flagging its own rows' words.
    void findPixels(int threads)
    {
        const int height = m_skeleton.height();
        std::vector<std::vector<std::uint32_t>> found(std::size_t(sliceCount(height, threads)));
        std::vector<std::size_t> counted(found.size(), 0);
        forEachNumberedSlice(height, threads, [&](int slice, int begin, int end) {
            // Grown here and handed over at the end: lists side by side share a cache line.
            std::vector<std::uint32_t> pixels;
            std::size_t count = 0;
            for (int y = begin; y < end; ++y) {
                const std::uint64_t *words = m_skeleton.rowWords(y);
                for (int w = 0; w < m_skeleton.wordsPerRow(); ++w)
                    for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
                        ++count;
                        const int x = w * 64 + std::countr_zero(bits);
                        if (neighbourCount(m_skeleton.ring(x, y)) != 2) {
                            m_flags.set(x, y);
                            pixels.push_back(indexOf({x, y}));
                        }
                    }
            }
            counted[std::size_t(slice)] = count;
            found[std::size_t(slice)] = std::move(pixels);
        });
        m_skeletonPixels = std::accumulate(counted.begin(), counted.end(), std::size_t(0));
        for (const std::vector<std::uint32_t> &pixels : found)
            m_pixels.insert(m_pixels.end(), pixels.begin(), pixels.end());
        const int words = m_flags.wordsPerRow();
        m_wordStart.resize(std::size_t(height) * std::size_t(words));
        std::uint32_t before = 0;
        for (int y = 0; y < height; ++y) {
            const std::uint64_t *flags = m_flags.rowWords(y);
            for (int w = 0; w < words; ++w) {
                m_wordStart[std::size_t(y) * std::size_t(words) + std::size_t(w)] = before;
                if (flags[w] != 0) // most are 0, and counting bits may take a call
                    before += std::uint32_t(std::popcount(flags[w]));
            }
        }
    }

    // Touching node pixels make one node, numbered in the order of their first pixel.
    void group(SkeletonGraph &graph)
    {
        m_nodeOf.assign(m_pixels.size(), -1);
        std::vector<Pixel> stack;
        for (std::size_t start = 0; start < m_pixels.size(); ++start) {
            if (m_nodeOf[start] >= 0)
                continue;
            const int id = int(graph.nodes.size());
            SkeletonNode node;
            node.first = std::uint32_t(graph.nodePixels.size());
            m_nodeOf[start] = id;
            stack.assign(1, pixelOf(m_pixels[start]));
            while (!stack.empty()) {
                const Pixel at = stack.back();
                stack.pop_back();
                graph.nodePixels.push_back(indexOf(at));
                forEachNeighbour(m_skeleton, at, [&](Pixel n) {
                    if (!contains(n))
                        return;
                    int &owner = m_nodeOf[position(n)];
                    if (owner < 0) {
                        owner = id;
                        stack.push_back(n);
                    }
                });
            }
            node.count = std::uint32_t(graph.nodePixels.size()) - node.first;
            graph.nodes.push_back(node);
        }
    }

    // Where a node pixel is in m_pixels: after those of the words before its word, and those
    // before it in its word.
    std::size_t position(Pixel p) const
    {
        const std::uint64_t word = m_flags.rowWords(p.y)[p.x >> 6];
        const std::uint64_t before = word & ((std::uint64_t(1) << (p.x & 63)) - 1);
        return m_wordStart[std::size_t(p.y) * std::size_t(m_flags.wordsPerRow()) +
                           std::size_t(p.x >> 6)] +
               std::size_t(std::popcount(before));
    }

    const PixelFlags &m_skeleton;
    std::uint32_t m_width;
    PixelFlags m_flags;
    std::size_t m_skeletonPixels = 0;
    std::vector<std::uint32_t> m_pixels;    // in increasing order
    std::vector<std::uint32_t> m_wordStart; // node pixels before each word of m_flags
    std::vector<int> m_nodeOf;              // node id of each of m_pixels
};

// Walks chains from pixel to pixel, marking them in its own `visited` and listing them in its own
// chains and pixels.
class ChainWalker
{
public:
    ChainWalker(const PixelFlags &skeleton, const Nodes &nodes)
        : visited(skeleton.width(), skeleton.height()), m_skeleton(&skeleton), m_nodes(&nodes)
    {
    }

    // From `start` (a node pixel of fromNode, or a loop's pixel) through its neighbour `first`.
    // A chain of a few pixels from a node back into it is a knot of the skeleton: false, and it
    // is not listed.
    bool walk(Pixel start, Pixel first, int fromNode)
    {
        SkeletonChain chain;
        chain.from = fromNode;
        chain.first = pixels.size();
        pixels.push_back(m_nodes->indexOf(start));
        pixels.push_back(m_nodes->indexOf(first));
        visited.set(first.x, first.y);
        Pixel previous = start;
        Pixel at = first;
        bool atNode = m_nodes->contains(at);
        while (!atNode) {
            // Not a node: exactly two neighbours, one of them the pixel before.
            Pixel next = at;
            for (unsigned ring = m_skeleton->ring(at.x, at.y); ring != 0; ring &= ring - 1) {
                const int i = std::countr_zero(ring);
                const Pixel n{at.x + neighbourX[i], at.y + neighbourY[i]};
                if (!(n == previous)) {
                    next = n;
                    break;
                }
            }
            if (next == at)
                break;
            const bool nextIsNode = m_nodes->contains(next);
            if (!nextIsNode && visited.test(next.x, next.y)) {
                if (next == start)
                    pixels.push_back(m_nodes->indexOf(next)); // a loop closes where it began
                break;
            }
            visited.set(next.x, next.y);
            pixels.push_back(m_nodes->indexOf(next));
            previous = at;
            at = next;
            atNode = nextIsNode;
        }
        chain.count = std::uint32_t(pixels.size() - chain.first);
        if (atNode)
            chain.to = m_nodes->of(at);
        if (chain.from >= 0 && chain.from == chain.to && chain.count <= 8) {
            pixels.resize(chain.first);
            return false;
        }
        chains.push_back(chain);
        return true;
    }

    PixelFlags visited;
    std::vector<SkeletonChain> chains;
    std::vector<std::uint32_t> pixels;

private:
    const PixelFlags *m_skeleton;
    const Nodes *m_nodes;
};

} // namespace

SkeletonGraph traceSkeleton(const PixelFlags &skeleton, int threads)
{
    SkeletonGraph graph;
    const Nodes nodes(skeleton, threads, graph);

    // The chains from the nodes, one node after the other and each node's pixels and their
    // neighbours in order: a chain is walked from the first of its two ends. The nodes are shared
    // among the threads, each walking with its own marks; a chain that one thread walks back into
    // an earlier thread's node is that thread's, which walks it from that end.
    const int nodeCount = int(graph.nodes.size());
    std::vector<ChainWalker> walkers;
    for (int k = 0; k < sliceCount(nodeCount, threads); ++k)
        walkers.emplace_back(skeleton, nodes);
    forEachNumberedSlice(nodeCount, threads, [&](int slice, int begin, int end) {
        // Walked here and handed over at the end: walkers side by side share cache lines.
        ChainWalker walker = std::move(walkers[std::size_t(slice)]);
        // Room for every chain pixel from the start; room never written costs nothing.
        walker.pixels.reserve(nodes.skeletonPixels() + 2 * graph.nodePixels.size());
        walker.chains.reserve(2 * graph.nodes.size());
        for (int id = begin; id < end; ++id) {
            const SkeletonNode node = graph.nodes[std::size_t(id)];
            for (std::uint32_t i = 0; i < node.count; ++i) {
                const Pixel p = nodes.pixelOf(graph.nodePixels[node.first + i]);
                forEachNeighbour(skeleton, p, [&](Pixel n) {
                    if (nodes.contains(n) || walker.visited.test(n.x, n.y))
                        return;
                    if (!walker.walk(p, n, id))
                        return;
                    const SkeletonChain &last = walker.chains.back();
                    if (last.to >= 0 && last.to < begin) {
                        walker.pixels.resize(last.first);
                        walker.chains.pop_back();
                    }
                });
            }
        }
        walkers[std::size_t(slice)] = std::move(walker);
    });
    ChainWalker &all = walkers.front();
    for (std::size_t k = 1; k < walkers.size(); ++k) {
        const std::size_t offset = all.pixels.size();
        for (SkeletonChain chain : walkers[k].chains) {
            chain.first += offset;
            all.chains.push_back(chain);
        }
        all.pixels.insert(all.pixels.end(), walkers[k].pixels.begin(), walkers[k].pixels.end());
        all.visited.unite(walkers[k].visited);
    }
    walkers.erase(walkers.begin() + 1, walkers.end());

    // What is left are closed loops without nodes: their pixels, found a word at a time, looking
    // again after each walk.
    for (int y = 0; y < skeleton.height(); ++y) {
        const std::uint64_t *set = skeleton.rowWords(y);
        const std::uint64_t *visited = all.visited.rowWords(y);
        const std::uint64_t *nodePixels = nodes.flags().rowWords(y);
        for (int w = 0; w < skeleton.wordsPerRow(); ++w) {
            std::uint64_t left = set[w] & ~visited[w] & ~nodePixels[w];
            while (left != 0) {
                const int bit = std::countr_zero(left);
                const Pixel p{w * 64 + bit, y};
                all.visited.set(p.x, p.y);
                Pixel first = p;
                forEachNeighbour(skeleton, p, [&](Pixel n) { first = n; });
                all.walk(p, first, -1);
                left = set[w] & ~visited[w] & ~nodePixels[w] & ~std::uint64_t(0) << bit;
            }
        }
    }
    for (const SkeletonChain &chain : all.chains) {
        if (chain.from >= 0)
            ++graph.nodes[std::size_t(chain.from)].chainEnds;
        if (chain.to >= 0)
            ++graph.nodes[std::size_t(chain.to)].chainEnds;
    }
    graph.chains = std::move(all.chains);
    graph.chainPixels = std::move(all.pixels);
    return graph;
}
