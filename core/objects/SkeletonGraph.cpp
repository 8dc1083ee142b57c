#include "objects/SkeletonGraph.h"

#include "objects/Skeleton.h"

#include <unordered_map>

namespace {

class SkeletonPixels
{
public:
    SkeletonPixels(const std::vector<std::uint32_t> &pixels, int width, int height)
        : m_width(width), m_height(height), m_in(std::size_t(width) * std::size_t(height), false)
    {
        for (std::uint32_t p : pixels)
            m_in[p] = true;
    }
    // Calls visit(index) for each skeleton neighbour of pixel p.
    template <class Visit> void forEachNeighbour(std::uint32_t p, Visit &&visit) const
    {
        const int x = int(p % std::uint32_t(m_width));
        const int y = int(p / std::uint32_t(m_width));
        for (int i = 0; i < 8; ++i) {
            const int nx = x + neighbourX[i];
            const int ny = y + neighbourY[i];
            if (nx < 0 || ny < 0 || nx >= m_width || ny >= m_height)
                continue;
            const std::uint32_t n = std::uint32_t(ny) * std::uint32_t(m_width) + std::uint32_t(nx);
            if (m_in[n])
                visit(n);
        }
    }
    int neighbourCount(std::uint32_t p) const
    {
        int count = 0;
        forEachNeighbour(p, [&](std::uint32_t) { ++count; });
        return count;
    }

private:
    int m_width;
    int m_height;
    std::vector<bool> m_in;
};

} // namespace

SkeletonGraph traceSkeleton(const std::vector<std::uint32_t> &pixels, int width, int height)
{
    SkeletonGraph graph;
    const SkeletonPixels skeleton(pixels, width, height);
    std::vector<bool> isNode(std::size_t(width) * std::size_t(height), false);
    std::vector<bool> visited(isNode.size(), false);
    for (std::uint32_t p : pixels)
        if (skeleton.neighbourCount(p) != 2)
            isNode[p] = true;
    // Touching node pixels make one node.
    std::unordered_map<std::uint32_t, int> nodeOf;
    for (std::uint32_t p : pixels) {
        if (!isNode[p] || visited[p])
            continue;
        const int id = int(graph.nodes.size());
        graph.nodes.emplace_back();
        std::vector<std::uint32_t> stack{p};
        visited[p] = true;
        while (!stack.empty()) {
            const std::uint32_t at = stack.back();
            stack.pop_back();
            graph.nodes.back().pixels.push_back(at);
            nodeOf.emplace(at, id);
            skeleton.forEachNeighbour(at, [&](std::uint32_t n) {
                if (isNode[n] && !visited[n]) {
                    visited[n] = true;
                    stack.push_back(n);
                }
            });
        }
    }
    visited.assign(visited.size(), false);
    auto walk = [&](std::uint32_t start, std::uint32_t first, int fromNode) {
        SkeletonChain chain;
        chain.from = fromNode;
        chain.pixels = {start, first};
        visited[first] = true;
        std::uint32_t previous = start;
        std::uint32_t at = first;
        while (!isNode[at]) {
            std::uint32_t next = at;
            skeleton.forEachNeighbour(at, [&](std::uint32_t n) {
                if (n != previous && next == at)
                    next = n;
            });
            if (next == at)
                break;
            if (visited[next] && !isNode[next]) {
                if (next == chain.pixels.front())
                    chain.pixels.push_back(next); // a loop closes where it began
                break;
            }
            visited[next] = true;
            chain.pixels.push_back(next);
            previous = at;
            at = next;
        }
        if (isNode[at])
            chain.to = nodeOf.at(at);
        // A few pixels from a node back into it close no real loop: a knot of the skeleton.
        if (chain.from >= 0 && chain.from == chain.to && chain.pixels.size() <= 8)
            return;
        if (chain.from >= 0)
            ++graph.nodes[std::size_t(chain.from)].chainEnds;
        if (chain.to >= 0)
            ++graph.nodes[std::size_t(chain.to)].chainEnds;
        graph.chains.push_back(std::move(chain));
    };
    for (std::size_t id = 0; id < graph.nodes.size(); ++id)
        for (std::size_t i = 0; i < graph.nodes[id].pixels.size(); ++i) {
            const std::uint32_t p = graph.nodes[id].pixels[i];
            skeleton.forEachNeighbour(p, [&](std::uint32_t n) {
                if (!isNode[n] && !visited[n])
                    walk(p, n, int(id));
            });
        }
    // What is left are closed loops without nodes.
    for (std::uint32_t p : pixels) {
        if (isNode[p] || visited[p])
            continue;
        visited[p] = true;
        std::uint32_t first = p;
        skeleton.forEachNeighbour(p, [&](std::uint32_t n) { first = n; });
        walk(p, first, -1);
    }
    return graph;
}
