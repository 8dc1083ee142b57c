#pragma once

#include "objects/BoardObjects.h"
#include "objects/DepthMap.h"
#include "objects/PixelFlags.h"
#include "shapes/CopperRows.h"

#include <vector>

struct PadLimits;

// The copper within fatDepth of a pixel of `shape` at least fatDepth deep by `depth` (the depth
// map of `shape`), cut to `copper`; `shape` may hold more than the copper (holes filled).
CopperRows wideCopper(const CopperRows &shape, const DepthMap &depth, double fatDepth,
                      const CopperRows &copper);

// Copper wider than any track: all pixels within fatDepth of a pixel that deep. Pieces of it that
// are pad-shaped (or hold a drilled pad already in pads) are pads, appended to pads; the others
// are pours, whose pixels are returned.
PixelFlags findPoursAndLargePads(const CopperRows &copper, const DepthMap &depthMap,
                                 const PadLimits &limits, double fatDepth, std::vector<Pad> &pads);
