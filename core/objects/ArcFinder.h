#pragma once

#include "objects/ArcGeometry.h"

#include <cstddef>
#include <span>
#include <vector>

// A stretch of a centre line that follows a circle: its points [first, last], the circle, and
// the angle it turns through (radians, positive from x towards y).
struct ArcSpan
{
    std::size_t first = 0;
    std::size_t last = 0;
    Circle circle;
    double sweep = 0;
};

struct ArcLimits
{
    double tolerance = 1; // every point of an arc lies this close to its circle
    double overBend = 2;  // and the best single bend through them misses one by this many
                          // times as much, and by the tolerance at least
    double minRadius = 2; // tighter circles are rings round holes, not curves
    double minLength = 4; // shorter arcs are knots
};

// The stretches of a centre line (pixel centres in order) that follow circles, in order and
// overlapping at most in a point. `bends` are the ends of its straight pieces, first and last
// point included: arcs are looked for over two or more pieces, then grown point by point.
// A corner, however short its legs, is no arc: a single bend fits it.
std::vector<ArcSpan> findArcSpans(std::span<const QPointF> points,
                                  std::span<const std::size_t> bends, const ArcLimits &limits);
