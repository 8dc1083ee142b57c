#pragma once

#include "shapes/OutlineSmoother.h"

#include <vector>

// An edge of a smooth outline: from `start` to the start of the next edge, straight or along
// the circular arc through (middleX, middleY), in pixels.
struct OutlineEdge
{
    EighthGridPoint start;
    bool arc = false;
    double middleX = 0;
    double middleY = 0;
};

// A closed outline; the last edge ends where the first starts.
using ArcContour = std::vector<OutlineEdge>;

// `smooth` (smoothContour of `exact`) with runs of its edges drawn as one circular arc where
// an arc keeps the smooth outline's promise: every point of it within smoothOutlineReach of the
// exact outline (so no pixel centre changes sides), every corner where the exact outline turns
// away from the copper on the far side of it (so it never bulges towards copper it does not
// own), and no point the exact outline passes twice inside it. Copper lies to the clockwise
// side of the way the contour runs, as PolygonTracer hands contours out.
ArcContour fitArcs(const Contour &exact, const SmoothContour &smooth);

// The edges straight, as they are.
ArcContour straightEdges(const SmoothContour &smooth);
