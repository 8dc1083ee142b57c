#pragma once

#include "objects/PixelFlags.h"
#include "shapes/CopperRows.h"

struct PadLimits;

// Where the pours lie, spokes and necks included: the copper near a part wider than any track of
// the copper with its small holes filled (a pour's clearances round what lies in it cut it into
// necks narrower than a track, which together are as wide as the pour). Only pieces larger than
// any pad, or holding a pixel of `pourCore` (the pours found in the copper itself), count.
PixelFlags findPourArea(const CopperRows &copper, const PixelFlags &pourCore,
                        const PadLimits &limits, double fatDepth, int threads);

// Takes the pieces of `rest` that reach into `area` out of it and returns them.
CopperRows takePours(CopperRows &rest, const PixelFlags &area);
