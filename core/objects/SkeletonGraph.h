#pragma once

#include <QPoint>
#include <cstdint>
#include <vector>

// The lines of a skeleton as a graph: nodes where lines end or meet (a clump of touching pixels
// that do not have exactly two skeleton neighbours), chains of pixels between them.
struct SkeletonNode
{
    std::vector<std::uint32_t> pixels; // page indices y * width + x
    int chainEnds = 0;                 // how many chain ends reach it
};

struct SkeletonChain
{
    std::vector<std::uint32_t> pixels; // from the first node's pixel to the last node's pixel
    int from = -1;                     // node ids; -1 for a closed loop without nodes
    int to = -1;
};

struct SkeletonGraph
{
    std::vector<SkeletonNode> nodes;
    std::vector<SkeletonChain> chains;
};

// `pixels` are the skeleton's page indices (any order) in a picture `width` pixels wide.
SkeletonGraph traceSkeleton(const std::vector<std::uint32_t> &pixels, int width, int height);

inline QPoint pixelAt(std::uint32_t index, int width)
{
    return {int(index % std::uint32_t(width)), int(index / std::uint32_t(width))};
}
