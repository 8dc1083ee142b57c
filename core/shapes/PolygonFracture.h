#pragma once

#include "shapes/Shapes.h"

#include <vector>

// One closed point list for a polygon with holes, as board files store a filled area: each hole
// is joined to the rest by a bridge, a horizontal edge walked there and back, so the list is a
// weakly simple polygon whose shoelace area is the outline's less the holes'. Bridge ends are
// listed twice, and a bridge may go on in a straight line from an edge; nothing else is added.
using FracturedOutline = std::vector<GridPoint>;

// Starts where the outline starts and keeps its direction. Each hole is bridged from its leftmost
// (then topmost) corner straight left to the nearest edge, of the outline or of a hole further
// left: such a bridge crosses no edge and no other bridge. `polygon` keeps PolygonShape's rules
// (a hole outside the outline is left out). O(n log n) in the number of corners.
FracturedOutline fracture(const PolygonShape &polygon);
