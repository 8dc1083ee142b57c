#pragma once

#include <QPointF>
#include <cmath>
#include <numbers>

// Lays the bottom picture, mirrored left to right, onto the top picture: a turn by
// `angleDegrees` about the origin (positive from +x towards +y, which is clockwise as the
// picture shows, y pointing down), a change of scale, then a shift, all in pixels.
struct SideTransform
{
    double angleDegrees = 0;
    double dx = 0;
    double dy = 0;
    double scale = 1;

    double radians() const { return angleDegrees * std::numbers::pi / 180; }
    // From the mirrored bottom picture to the top picture.
    QPointF map(QPointF p) const
    {
        const double c = scale * std::cos(radians()), s = scale * std::sin(radians());
        return {c * p.x() - s * p.y() + dx, s * p.x() + c * p.y() + dy};
    }
    // From the top picture back to the mirrored bottom picture.
    QPointF unmap(QPointF p) const
    {
        const double c = std::cos(radians()) / scale, s = std::sin(radians()) / scale;
        const double x = p.x() - dx, y = p.y() - dy;
        return {c * x + s * y, -s * x + c * y};
    }
};
