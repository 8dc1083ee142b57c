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
    // The pixel's place in the plane goes along with it; it is read only inside the picture.
    const auto width = unsigned(copper.width());
    const auto height = unsigned(copper.height());
    const std::uint8_t *plane = copper.data();
    const std::ptrdiff_t rowStep = std::ptrdiff_t(width) * stepY;
    std::ptrdiff_t at = std::ptrdiff_t(y) * std::ptrdiff_t(width) + x;
    // Crosses the next pixel edge; the distance to it.
    auto step = [&] {
        double t;
        if (nextX < nextY) {
            t = nextX;
            nextX += deltaX;
            x += stepX;
            at += stepX;
        } else {
            t = nextY;
            nextY += deltaY;
            y += stepY;
            at += rowStep;
        }
        return t;
    };
    auto inCopper = [&] { return unsigned(x) < width && unsigned(y) < height && plane[at] != 0; };
    while (!seenCopper) {
        const double t = step();
        if (t > maxLength)
            return -1;
        seenCopper = inCopper();
    }
    for (;;) {
        const double t = step();
        if (t > maxLength)
            return -1;
        if (!inCopper())
            return t;
    }
}
