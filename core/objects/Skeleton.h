#pragma once

#include "objects/DepthMap.h"
#include "objects/PixelFlags.h"
#include "shapes/CopperRows.h"

#include <array>
#include <cstdint>
#include <vector>

// Thins a set of copper pixels to lines one pixel wide that keep its shape's connections and
// holes: pixels go in order of their depth in the copper, shallowest first, as long as taking one
// away neither splits nor joins anything, and a line's last pixel stays. The lines therefore run
// along the middle of the copper and end where it is deepest at each end.
//
// The set is given as rows of runs; its pixels' depths (0 for bare pixels in it) set the order. The
// picture is thinned in square tiles, each with `margin` pixels of context all round (enough for
// the widest copper in the set), shared among `threads`. Returns the skeleton's pixels.
PixelFlags thinToSkeleton(const DepthMap &depth, const CopperRows &set, int margin, int threads);

// The neighbours of a pixel as 8 bits, counter-clockwise from the east: E, NE, N, NW, W, SW, S, SE
// (y down, so north is the row above).
constexpr int neighbourX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int neighbourY[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// How many neighbours are set: by table, as the machines we build for may lack a popcount
// instruction.
inline int neighbourCount(std::uint8_t neighbours)
{
    static constexpr auto counts = [] {
        std::array<std::uint8_t, 256> table{};
        for (std::size_t i = 1; i < table.size(); ++i)
            table[i] = std::uint8_t(table[i / 2] + i % 2);
        return table;
    }();
    return counts[neighbours];
}

// Whether a pixel with these neighbours can be taken away without splitting the 8-connected set
// or joining 4-connected holes.
bool isSimple(std::uint8_t neighbours);
