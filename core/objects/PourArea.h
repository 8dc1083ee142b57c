#pragma once

#include "objects/PixelFlags.h"
#include "shapes/CopperRows.h"

struct PadLimits;

// Where the pours lie, spokes and necks included: `pourCore` (the copper wider than any track,
// not a pad) and the copper within twice fatDepth of a clearance, a small hole in the copper that
// borders the core or a pad of `padArea` (clearances round what lies in a pour cut it into
// spokes, necks and strips along its edge narrower than a track). Only pieces that hold core
// count.
PixelFlags findPourArea(const CopperRows &copper, const PixelFlags &pourCore,
                        const PixelFlags &padArea, const PadLimits &limits, double fatDepth);

// Takes the pieces of `rest` that reach into `area` out of it and returns them.
CopperRows takePours(CopperRows &rest, const PixelFlags &area);
