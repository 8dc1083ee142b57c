#pragma once

#include "sides/SideTransform.h"

#include <QPointF>
#include <vector>

// How far the bottom may lie from the top, and how close a fit must come.
struct AlignmentLimits
{
    double maxTurnDegrees = 10;
    double expectedScale = 1;     // the top's resolution over the bottom's
    double scaleTolerance = 0.05; // the scale found lies within this fraction of the expected one
    double matchPixels = 6;       // a bottom hole this close to a top hole (after the fit) is it
    double maxRmsPixels = 1;      // a fit worse than this is refused
};

struct HoleAlignment
{
    SideTransform transform;
    int holes = 0; // hole pairs the fit rests on
    double rmsPixels = 0;
};

// The transform that lays the bottom's hole centres (mirrored picture) onto the top's: a
// consensus over pairs of holes on each side, then least squares over the holes it matches, so
// that holes seen on one side only do not pull the fit. Throws OstrelError with a message the user
// can act on when fewer than 3 holes match or the fit is poor.
HoleAlignment alignHoles(const std::vector<QPointF> &top, const std::vector<QPointF> &bottom,
                         const AlignmentLimits &limits);

// The least-squares transform taking each of `from` onto the point of `to` at the same index.
SideTransform fitSimilarity(const std::vector<QPointF> &from, const std::vector<QPointF> &to);
