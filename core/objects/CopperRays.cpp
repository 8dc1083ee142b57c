#include "objects/CopperRays.h"

#include <cmath>

double distanceToEdge(const DepthMap &copper, QPointF start, QPointF direction, double maxLength,
                      bool startsInHole)
{
    const double dx = direction.x();
    const double dy = direction.y();
    int x = int(std::floor(start.x()));
    int y = int(std::floor(start.y()));
    const int stepX = dx > 0 ? 1 : -1;
    const int stepY = dy > 0 ? 1 : -1;
    // Amanatides and Woo: the ray's distance to the next vertical and horizontal pixel edge.
    const double deltaX = dx != 0 ? std::abs(1 / dx) : HUGE_VAL;
    const double deltaY = dy != 0 ? std::abs(1 / dy) : HUGE_VAL;
    double nextX = dx != 0 ? (dx > 0 ? x + 1 - start.x() : start.x() - x) * deltaX : HUGE_VAL;
    double nextY = dy != 0 ? (dy > 0 ? y + 1 - start.y() : start.y() - y) * deltaY : HUGE_VAL;
    bool seenCopper = !startsInHole || copper.isCopper(x, y);
    if (seenCopper && !copper.isCopper(x, y))
        return 0;
    for (;;) {
        double t;
        if (nextX < nextY) {
            t = nextX;
            nextX += deltaX;
            x += stepX;
        } else {
            t = nextY;
            nextY += deltaY;
            y += stepY;
        }
        if (t > maxLength)
            return -1;
        if (copper.isCopper(x, y))
            seenCopper = true;
        else if (seenCopper)
            return t;
    }
}
