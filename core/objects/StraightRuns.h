#pragma once

#include "objects/BoardObjects.h"

#include <vector>

// Tidies fitted track segments whose ends meet (ends within 1/256 pixel are one point):
// - a piece shorter than half its width (a knot of lines round a speck) shrinks to a point that
//   the segments ending at it share, and vanishes;
// - of two segments between the same two points (lines round a speck) the widest stays;
// - where exactly two segments meet in a straight line of one width (a junction whose other
//   branches were no tracks, a bend too slight to keep), they become one.
std::vector<TrackSegment> joinStraightRuns(std::vector<TrackSegment> tracks);
