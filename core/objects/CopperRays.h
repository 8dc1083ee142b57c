#pragma once

#include "objects/DepthMap.h"

#include <QPointF>

// Distance from `start` along the unit direction to the first pixel edge where the ray enters
// non-copper (when the start lies in a hole: the first such edge after it has entered copper),
// or -1 when that lies farther than maxLength.
double distanceToEdge(const DepthMap &copper, QPointF start, QPointF direction, double maxLength,
                      bool startsInHole = false);
