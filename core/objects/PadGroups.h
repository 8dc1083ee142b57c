#pragma once

#include "objects/BoardObjects.h"

#include <vector>

// Rows of identical pads (two or more of one shape, size and drill, in line along x or y at one
// pitch) become parts: each pad of a row gets the part's number and its own along the row. A
// pad of the same size and drill but another shape one pitch past an end is the row's first pin
// (through-hole parts mark pin 1 so) and the numbers start there, else at the left or top end.
// Two rows alike side by side (DIP, SOIC) are one part, numbered round it counter-clockwise.
void groupPadRows(std::vector<Pad> &pads, const RecognitionSettings &settings);
