#include "shapes/PolygonTracer.h"

#include <stdexcept>

void tracePolygons(const CopperRows &, const std::function<void(PolygonShape &&)> &)
{
    throw std::logic_error("polygons are not traced yet");
}
