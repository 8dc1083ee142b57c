#pragma once

#include "objects/DepthMap.h"
#include "shapes/CopperRows.h"

#include <cstdint>
#include <vector>

// Thins a set of copper pixels to lines one pixel wide that keep its shape's connections and
// holes: pixels go in order of their depth in the copper, shallowest first, as long as taking one
// away neither splits nor joins anything, and a line's last pixel stays. The lines therefore run
// along the middle of the copper and end where it is deepest at each end.
//
// The set is given as rows of runs; its pixels' depths (0 for bare pixels in it) set the order. The
// picture is thinned in bands of rows, each with `margin` rows of context above and below (enough
// for the widest copper in the set), shared among `threads`. Returns the indices y * width + x of
// the skeleton's pixels in increasing order.
std::vector<std::uint32_t> thinToSkeleton(const DepthMap &depth, const CopperRows &set, int margin,
                                          int threads);

// The neighbours of a pixel as 8 bits, counter-clockwise from the east: E, NE, N, NW, W, SW, S, SE
// (y down, so north is the row above).
constexpr int neighbourX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int neighbourY[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// Whether a pixel with these neighbours can be taken away without splitting the 8-connected set
// or joining 4-connected holes.
bool isSimple(std::uint8_t neighbours);
