#pragma once

#include "objects/BoardObjects.h"
#include "objects/DepthMap.h"
#include "objects/PadFinder.h"

#include <vector>

// Rows of identical surface pads: three or more of one shape and size in line along x or y at
// one pitch. Where a row skips whole pitches, or may go on a pitch or two past its ends, and the
// copper there is that pad (solid, with bare board between it and its neighbours in the row), the
// pad is added; a pad of another size fitted there (to a pad and the track leading in, taken as
// one) is replaced. The pads of a row take its size, shape and places (medians and least squares
// over its pads), which a scan's noise spreads. Pads too small or too long to stand alone that
// are in no row are dropped. Returns whether any pad was added, replaced, changed or dropped.
bool completePadRows(const DepthMap &depth, std::vector<Pad> &pads, const PadLimits &limits);
