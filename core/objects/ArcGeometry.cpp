#include "objects/ArcGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double cross(QPointF a, QPointF b)
{
    return a.x() * b.y() - a.y() * b.x();
}

double angleOf(QPointF v)
{
    return std::atan2(v.y(), v.x());
}

} // namespace

double turnBetween(QPointF a, QPointF b)
{
    return std::atan2(cross(a, b), QPointF::dotProduct(a, b));
}

std::optional<Circle> circleThrough(QPointF a, QPointF b, QPointF c)
{
    // Relative to a, so that far coordinates lose no precision.
    const QPointF u = b - a;
    const QPointF v = c - a;
    const double d = 2 * cross(u, v);
    const double scale = QPointF::dotProduct(u, u) + QPointF::dotProduct(v, v);
    if (std::abs(d) <= 1e-9 * scale)
        return std::nullopt;
    const double uu = QPointF::dotProduct(u, u);
    const double vv = QPointF::dotProduct(v, v);
    const QPointF centre((v.y() * uu - u.y() * vv) / d, (u.x() * vv - v.x() * uu) / d);
    return Circle{a + centre, std::hypot(centre.x(), centre.y())};
}

double arcSweep(const TrackArc &arc)
{
    const auto circle = circleThrough(arc.from, arc.middle, arc.to);
    if (!circle)
        return 0;
    const QPointF c = circle->centre;
    // The two halves turn the same way; together they may pass half a turn.
    return turnBetween(arc.from - c, arc.middle - c) + turnBetween(arc.middle - c, arc.to - c);
}

std::vector<TrackSegment> arcPieces(const TrackArc &arc, double maxDeviation)
{
    const auto circle = circleThrough(arc.from, arc.middle, arc.to);
    if (!circle)
        return {{arc.from, arc.to, arc.width}};
    const double sweep = arcSweep(arc);
    const double r = circle->radius;
    // A chord turning through t stands r (1 - cos(t / 2)) off the circle at its middle.
    const double deviation = std::clamp(maxDeviation / r, 1e-9, 1.0);
    const double step = 2 * std::acos(1 - deviation);
    const int count = std::clamp(int(std::ceil(std::abs(sweep) / step)), 1, 4096);
    const double start = angleOf(arc.from - circle->centre);
    std::vector<TrackSegment> pieces;
    pieces.reserve(std::size_t(count));
    QPointF previous = arc.from;
    for (int i = 1; i <= count; ++i) {
        const double a = start + sweep * i / count;
        const QPointF next =
            i == count ? arc.to : circle->centre + QPointF(std::cos(a), std::sin(a)) * r;
        pieces.push_back({previous, next, arc.width});
        previous = next;
    }
    return pieces;
}

void straightenArcs(BoardObjects &objects, double maxDeviation)
{
    for (const TrackArc &arc : objects.arcs)
        for (const TrackSegment &piece : arcPieces(arc, maxDeviation))
            objects.tracks.push_back(piece);
    objects.arcs = std::vector<TrackArc>();
}
