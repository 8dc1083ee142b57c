#pragma once

#include "objects/PixelFlags.h"

#include <QPoint>
#include <cstdint>
#include <span>
#include <vector>

// The lines of a skeleton as a graph: nodes where lines end or meet (a clump of touching pixels
// that do not have exactly two skeleton neighbours), chains of pixels between them. The pixels
// are page indices y * width + x, kept in one list for all nodes and one for all chains.
struct SkeletonNode
{
    std::uint32_t first = 0; // its pixels: [first, first + count) of the node pixels
    std::uint32_t count = 0;
    int chainEnds = 0; // how many chain ends reach it
};

struct SkeletonChain
{
    std::size_t first = 0;   // its pixels, from the first node's pixel to the last node's pixel:
    std::uint32_t count = 0; // [first, first + count) of the chain pixels
    int from = -1;           // node ids; -1 for a closed loop without nodes
    int to = -1;
};

struct SkeletonGraph
{
    std::vector<SkeletonNode> nodes;
    std::vector<SkeletonChain> chains;
    std::vector<std::uint32_t> nodePixels;
    std::vector<std::uint32_t> chainPixels;

    std::span<const std::uint32_t> pixels(const SkeletonNode &node) const
    {
        return {nodePixels.data() + node.first, node.count};
    }
    std::span<const std::uint32_t> pixels(const SkeletonChain &chain) const
    {
        return {chainPixels.data() + chain.first, chain.count};
    }
};

// The work is shared among `threads`; the graph is the same for any number.
SkeletonGraph traceSkeleton(const PixelFlags &skeleton, int threads);

inline QPoint pixelAt(std::uint32_t index, int width)
{
    return {int(index % std::uint32_t(width)), int(index / std::uint32_t(width))};
}
