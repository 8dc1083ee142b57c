#pragma once

#include "shapes/Shapes.h"

#include <cstdint>
#include <vector>

// How far a smooth outline may stray from the pixel-exact one, in pixels. Exact outlines that
// share no point are at least a pixel apart, so below half a pixel their smooth forms never meet
// either, and no pixel centre changes sides.
inline constexpr double smoothOutlineReach = 0.499;

// A point on the grid of eighth pixels: (x8 / 8, y8 / 8) in pixels.
struct EighthGridPoint
{
    std::int32_t x8;
    std::int32_t y8;

    double x() const { return x8 / 8.0; }
    double y() const { return y8 / 8.0; }

    friend bool operator==(const EighthGridPoint &, const EighthGridPoint &) = default;
};

// A closed outline of straight edges in any direction; the last point joins the first.
using SmoothContour = std::vector<EighthGridPoint>;

struct SmoothPolygon
{
    SmoothContour outline;
    std::vector<SmoothContour> holes;
};

// A closed outline of few straight edges whose every point lies within smoothOutlineReach of
// `exact`. Its corners follow `exact` in the same order, each at most 3/8 pixel from it: at its
// corners, half a pixel along an edge from one or in the edge's middle (where a slanted edge's
// best line crosses the pixel steps), 3/8 pixel beside an edge's middle, or inside a turn 3/8
// pixel from both edges (where the lines of a noisy edge pass beside its pixels' corners). An
// edge ends where the exact outline turns sharply, so a rectangle keeps its corners. A point
// that `exact` passes more than once, where the outline touches itself or a bridge of a
// fractured outline ends, stays a corner. Takes a contour as PolygonShape has them, or a
// fractured outline; time linear in its corners times the corners an edge spans, plus a sort.
SmoothContour smoothContour(const Contour &exact);

// The outline and every hole smoothed apart.
SmoothPolygon smoothPolygon(const PolygonShape &exact);
