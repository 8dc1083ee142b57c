#pragma once

#include "shapes/CopperRows.h"
#include "shapes/Shapes.h"

#include <functional>

// Hands out every copper area of `rows` as a polygon (see PolygonShape): its outline and its holes
// along pixel edges, without collinear points. Areas come in the order of their first pixel (the
// topmost row, then the leftmost column), so an area inside another area's hole always comes after
// that area. Each contour starts at the top-left corner of its first pixel: the outline heads right
// from there, a hole heads down. Holes come in the order of their first pixel too.
//
// One pass over the runs from the top; the memory held is the open contours and the areas that
// wait for an earlier area to finish.
void tracePolygons(const CopperRows &rows, const std::function<void(PolygonShape &&)> &onPolygon);
