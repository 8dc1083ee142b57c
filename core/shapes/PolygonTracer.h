#pragma once

#include "shapes/CopperRows.h"
#include "shapes/Shapes.h"

#include <functional>

// The copper areas as polygons, in the order of their first pixel.
void tracePolygons(const CopperRows &rows, const std::function<void(PolygonShape &&)> &onPolygon);
