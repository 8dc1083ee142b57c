#pragma once

#include "objects/BoardObjects.h"
#include "objects/DepthMap.h"
#include "objects/PixelFlags.h"
#include "shapes/CopperRows.h"

#include <vector>

struct PadLimits;

// The copper within `radius` of a pixel of `core` (rows of the same size).
CopperRows grownWithin(const CopperRows &core, double radius, const CopperRows &copper);

// Copper wider than any track: all pixels within fatDepth of a pixel that deep. Pieces of it that
// are pad-shaped (or hold a drilled pad already in pads) are pads, appended to pads; the others
// are pours, whose pixels are returned.
PixelFlags findPoursAndLargePads(const CopperRows &copper, const DepthMap &depthMap,
                                 const PadLimits &limits, double fatDepth, std::vector<Pad> &pads);
