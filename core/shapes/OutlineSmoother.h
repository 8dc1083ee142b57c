#pragma once

#include "shapes/Shapes.h"

#include <cstdint>
#include <vector>

// How far a smooth outline may stray from the pixel-exact one, in pixels. Exact outlines that
// share no point are at least a pixel apart, so below half a pixel their smooth forms never meet
// either, and no pixel centre changes sides.
inline constexpr double smoothOutlineReach = 0.499;

// A point on the grid of half pixels: (x2 / 2, y2 / 2) in pixels.
struct HalfGridPoint
{
    std::int32_t x2;
    std::int32_t y2;

    friend bool operator==(const HalfGridPoint &, const HalfGridPoint &) = default;
};

// A closed outline of straight edges in any direction; the last point joins the first.
using SmoothContour = std::vector<HalfGridPoint>;

struct SmoothPolygon
{
    SmoothContour outline;
    std::vector<SmoothContour> holes;
};

// A closed outline of few straight edges whose every point lies within smoothOutlineReach of
// `exact`. Its corners lie on `exact`, in the same order: at its corners, or half a pixel along
// an edge from one (where a slanted edge's best line crosses the pixel steps). An edge ends where
// the exact outline turns sharply, so a rectangle keeps its corners. A point that `exact` passes
// more than once, where the outline touches itself or a bridge of a fractured outline ends,
// stays a corner. Takes a contour as PolygonShape has them, or a fractured outline; time linear
// in its corners times the corners an edge spans, plus a sort.
SmoothContour smoothContour(const Contour &exact);

// The outline and every hole smoothed apart.
SmoothPolygon smoothPolygon(const PolygonShape &exact);
