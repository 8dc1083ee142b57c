#pragma once

#include "objects/DepthMap.h"
#include "objects/PixelFlags.h"
#include "shapes/CopperRows.h"

#include <vector>

// The copper that the objects do not cover (`covered`). Slivers
// the objects leave along their edges (pieces at most two pixels thick that touch an object) are
// theirs, and specks of fewer than `speckPixels` pixels are flaws of the scan: both are left out.
// Every other piece stays whole. The work is shared among `threads`.
CopperRows restCopper(const CopperRows &copper, const DepthMap &depth, const PixelFlags &covered,
                      double speckPixels, int threads);
