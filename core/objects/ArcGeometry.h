#pragma once

#include "objects/BoardObjects.h"

#include <optional>
#include <vector>

struct Circle
{
    QPointF centre;
    double radius = 0;
};

// The angle from direction a to direction b, in (-pi, pi].
double turnBetween(QPointF a, QPointF b);

// The circle through three points; none when they lie (nearly) in a line.
std::optional<Circle> circleThrough(QPointF a, QPointF b, QPointF c);

// The angle the arc turns through from its start to its end, in radians: positive from x
// towards y (clockwise as the picture is seen), 0 when its points lie in a line.
double arcSweep(const TrackArc &arc);

// Straight pieces of the arc's width whose centre lines stay within `maxDeviation` of the arc,
// from its start to its end (one piece from end to end when its points lie in a line). For
// formats and views that draw straight lines only.
std::vector<TrackSegment> arcPieces(const TrackArc &arc, double maxDeviation);

// Puts straight pieces within `maxDeviation` of each arc among the tracks, for those that handle
// straight tracks only, and leaves no arcs.
void straightenArcs(BoardObjects &objects, double maxDeviation);
