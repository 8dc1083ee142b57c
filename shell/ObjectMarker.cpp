#include "ObjectMarker.h"

#include "ObjectIndex.h"

#include <QPointF>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Below these sizes in view pixels the detail would only blur the object it belongs to.
constexpr double centreLineFrom = 3; // track width
constexpr double edgeFrom = 4;       // a pad's smaller side
constexpr double drillFrom = 3;      // drill diameter
// Nothing is drawn thinner: far out, a track is still a line and a pad still a dot.
constexpr double minRadius = 0.5;
// Lines no longer than this either way are marked by their ends and middle alone.
constexpr double tinySize = 2;

// Part of a row of the view, in view coordinates; empty while left > right.
struct Span
{
    double left = 1;
    double right = 0;

    bool isEmpty() const { return left > right; }
    void add(double x)
    {
        if (isEmpty()) {
            left = right = x;
        } else {
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    void add(Span other)
    {
        if (!other.isEmpty()) {
            add(other.left);
            add(other.right);
        }
    }
};

// Where the row at height y crosses a convex polygon.
template <std::size_t corners>
Span polygonSpan(const std::array<QPointF, corners> &polygon, double y)
{
    Span span;
    for (std::size_t i = 0; i < corners; ++i) {
        const QPointF p = polygon[i];
        const QPointF q = polygon[(i + 1) % corners];
        if ((y < p.y() && y < q.y()) || (y > p.y() && y > q.y()))
            continue;
        if (p.y() == q.y()) {
            span.add(p.x());
            span.add(q.x());
        } else {
            span.add(p.x() + (y - p.y()) * (q.x() - p.x()) / (q.y() - p.y()));
        }
    }
    return span;
}

Span discSpan(QPointF centre, double radius, double y)
{
    const double dy = y - centre.y();
    if (std::abs(dy) > radius)
        return {};
    const double dx = std::sqrt(radius * radius - dy * dy);
    return {centre.x() - dx, centre.x() + dx};
}

// The u with coefficient * u within [from, to]: all, none (empty: left > right) or a stretch.
Span solve(double coefficient, double reciprocal, double from, double to)
{
    if (coefficient == 0)
        return from <= 0 && 0 <= to ? Span{-HUGE_VAL, HUGE_VAL} : Span{};
    const double first = from * reciprocal, last = to * reciprocal;
    return coefficient > 0 ? Span{first, last} : Span{last, first};
}

// The points within `radius` of the segment from a to b: a track, an oblong pad, a disc. Rows
// are crossed by a few products each: a paint far out crosses hundreds of thousands.
class Capsule
{
public:
    Capsule(QPointF a, QPointF b, double radius)
        : m_a(a), m_b(b), m_radius(radius), m_along(b - a),
          m_lengthSquared(m_along.x() * m_along.x() + m_along.y() * m_along.y()),
          m_reach(radius * std::sqrt(m_lengthSquared)),
          m_overX(m_along.x() == 0 ? 0 : 1 / m_along.x()),
          m_overY(m_along.y() == 0 ? 0 : 1 / m_along.y())
    {
    }

    double top() const { return std::min(m_a.y(), m_b.y()) - m_radius; }
    double bottom() const { return std::max(m_a.y(), m_b.y()) + m_radius; }
    Span spanAt(double y) const
    {
        if (m_radius <= 0)
            return {};
        if (m_lengthSquared == 0)
            return discSpan(m_a, m_radius, y);
        // Between the ends, with u = x - a.x: the foot on the segment, the distance in reach.
        const double dy = y - m_a.y();
        const Span foot =
            solve(m_along.x(), m_overX, -dy * m_along.y(), m_lengthSquared - dy * m_along.y());
        const Span reach =
            solve(-m_along.y(), -m_overY, -m_reach - dy * m_along.x(), m_reach - dy * m_along.x());
        const Span body{std::max(foot.left, reach.left), std::min(foot.right, reach.right)};
        // Where the row leaves through the sides, the ends' discs reach no further: the
        // capsule is convex. Only rows that leave through an end need them.
        if (!body.isEmpty() && reach.left >= foot.left && reach.right <= foot.right)
            return {m_a.x() + body.left, m_a.x() + body.right};
        Span span = discSpan(m_a, m_radius, y);
        span.add(discSpan(m_b, m_radius, y));
        if (!body.isEmpty()) {
            span.add(m_a.x() + body.left);
            span.add(m_a.x() + body.right);
        }
        return span;
    }
    Capsule shrunk(double by) const { return {m_a, m_b, m_radius - by}; }

private:
    QPointF m_a;
    QPointF m_b;
    double m_radius;
    QPointF m_along;
    double m_lengthSquared;
    double m_reach; // radius times length: the distance across, scaled as the products are
    double m_overX;
    double m_overY;
};

// A turned rectangle.
struct Box
{
    std::array<QPointF, 4> corners;

    static Box around(QPointF centre, QPointF halfAlong, QPointF halfAcross)
    {
        return {{centre - halfAlong - halfAcross, centre + halfAlong - halfAcross,
                 centre + halfAlong + halfAcross, centre - halfAlong + halfAcross}};
    }
    double top() const
    {
        return std::min({corners[0].y(), corners[1].y(), corners[2].y(), corners[3].y()});
    }
    double bottom() const
    {
        return std::max({corners[0].y(), corners[1].y(), corners[2].y(), corners[3].y()});
    }
    Span spanAt(double y) const { return polygonSpan(corners, y); }
};

// The marks of one paint: a byte per view pixel of the area.
class Plane
{
public:
    Plane(std::uint8_t *marks, int width, int height)
        : m_marks(marks), m_width(width), m_height(height)
    {
    }

    // Marks the pixels whose centres lie in the shape.
    template <class Shape> void fill(const Shape &shape, std::uint8_t mark)
    {
        forEachRow(shape, [&](int row, double y) { put(row, shape.spanAt(y), mark); });
    }

    // Marks the pixel a point lies in: all that shows of an object of a pixel or two.
    void dot(QPointF point, std::uint8_t mark)
    {
        if (point.x() >= 0 && point.y() >= 0 && point.x() < m_width && point.y() < m_height)
            m_marks[std::size_t(point.y()) * std::size_t(m_width) + std::size_t(point.x())] = mark;
    }

    // Marks the pixels whose centres lie in the shape but not in the inner one.
    template <class Shape> void ring(const Shape &shape, const Shape &inner, std::uint8_t mark)
    {
        forEachRow(shape, [&](int row, double y) {
            const Span outer = shape.spanAt(y);
            if (outer.isEmpty())
                return;
            const int first = pixelFrom(outer.left, m_width);
            const int last = pixelTo(outer.right, m_width);
            const Span hole = inner.spanAt(y);
            const int holeFirst = hole.isEmpty() ? 0 : pixelFrom(hole.left, m_width);
            const int holeLast = hole.isEmpty() ? -1 : pixelTo(hole.right, m_width);
            if (holeFirst > holeLast) {
                put(row, first, last, mark);
            } else {
                put(row, first, std::min(last, holeFirst - 1), mark);
                put(row, std::max(first, holeLast + 1), last, mark);
            }
        });
    }

private:
    template <class Shape, class OnRow> void forEachRow(const Shape &shape, OnRow &&onRow)
    {
        const int first = pixelFrom(shape.top(), m_height);
        const int last = pixelTo(shape.bottom(), m_height);
        for (int row = first; row <= last; ++row)
            onRow(row, row + 0.5);
    }

    // The first pixel whose centre lies at or after a position, and the last at or before one,
    // kept within the plane. Rounded by hand: std::ceil and std::floor are calls on the base
    // x86-64 instruction set, and there are several a row.
    static int pixelFrom(double position, int count)
    {
        const double clamped = std::clamp(position - 0.5, 0.0, double(count));
        const int truncated = int(clamped);
        return truncated + (double(truncated) < clamped);
    }
    static int pixelTo(double position, int count)
    {
        const double clamped = std::clamp(position - 0.5, -1.0, double(count));
        const int truncated = int(clamped);
        return std::min(truncated - (double(truncated) > clamped), count - 1);
    }

    void put(int row, Span span, std::uint8_t mark)
    {
        if (!span.isEmpty())
            put(row, pixelFrom(span.left, m_width), pixelTo(span.right, m_width), mark);
    }
    void put(int row, int first, int last, std::uint8_t mark)
    {
        if (first <= last)
            std::memset(m_marks + std::size_t(row) * std::size_t(m_width) + std::size_t(first),
                        mark, std::size_t(last - first + 1));
    }

    std::uint8_t *m_marks;
    int m_width;
    int m_height;
};

} // namespace

void ObjectMarker::mark(const ObjectIndex &objects, double zoom, QRect area, std::uint8_t *marks)
{
    m_inView.clear();
    objects.objectsIn(
        QRectF(area.x() / zoom, area.y() / zoom, area.width() / zoom, area.height() / zoom),
        m_inView);
    Plane plane(marks, area.width(), area.height());
    const QPointF origin = area.topLeft();
    const auto inView = [&](QPointF point) { return point * zoom - origin; };

    const auto trackCount = std::uint32_t(objects.tracks().size());
    const auto padShapes = [&](const Pad &pad, auto &&onShape) {
        const QPointF centre = inView(pad.centre);
        const double turn = pad.angleDegrees * std::numbers::pi / 180;
        const QPointF along(std::cos(turn), std::sin(turn)), across(-along.y(), along.x());
        const double halfWidth = pad.width * zoom / 2, halfHeight = pad.height * zoom / 2;
        switch (pad.shape) {
        case PadShape::Rect:
            onShape(Box::around(centre, along * std::max(halfWidth, minRadius),
                                across * std::max(halfHeight, minRadius)),
                    [&](double by) {
                        return Box::around(centre, along * (halfWidth - by),
                                           across * (halfHeight - by));
                    });
            break;
        case PadShape::Round:
        case PadShape::Oblong: {
            // Round ends across the shorter side.
            const double radius = std::min(halfWidth, halfHeight);
            const QPointF reach = halfWidth >= halfHeight ? along * (halfWidth - radius)
                                                          : across * (halfHeight - radius);
            onShape(
                Capsule(centre - reach, centre + reach, std::max(radius, minRadius)),
                [&](double by) { return Capsule(centre - reach, centre + reach, radius - by); });
            break;
        }
        }
    };

    // Far out most objects are a pixel or two: their ends and middle are all that can show, and
    // they are marked without crossing rows.
    for (const std::uint32_t object : m_inView) {
        if (object >= trackCount)
            continue;
        const TrackSegment &track = objects.tracks()[object];
        const QPointF from = inView(track.from), to = inView(track.to);
        const double radius = track.width * zoom / 2;
        if (radius <= minRadius && std::abs(to.x() - from.x()) <= tinySize &&
            std::abs(to.y() - from.y()) <= tinySize) {
            for (const QPointF point : {from, (from + to) / 2, to})
                plane.dot(point, TrackFill);
            continue;
        }
        plane.fill(Capsule(from, to, std::max(radius, minRadius)), TrackFill);
    }
    for (const std::uint32_t object : m_inView) {
        if (object < trackCount)
            continue;
        const Pad &pad = objects.pads()[object - trackCount];
        const ObjectMark fill = pad.via ? ViaFill : PadFill;
        if (std::max(pad.width, pad.height) * zoom <= 2 * minRadius) {
            plane.dot(inView(pad.centre), fill);
            continue;
        }
        padShapes(pad, [&](const auto &shape, auto &&) { plane.fill(shape, fill); });
    }
    for (const std::uint32_t object : m_inView) {
        if (object < trackCount) {
            const TrackSegment &track = objects.tracks()[object];
            if (track.width * zoom >= centreLineFrom)
                plane.fill(Capsule(inView(track.from), inView(track.to), minRadius), CentreLine);
            continue;
        }
        const Pad &pad = objects.pads()[object - trackCount];
        const ObjectMark edge = pad.via ? ViaEdge : PadEdge;
        if (std::min(pad.width, pad.height) * zoom >= edgeFrom)
            padShapes(pad, [&](const auto &shape, auto &&shrunk) {
                plane.ring(shape, shrunk(1.0), edge);
            });
        if (pad.drill * zoom >= drillFrom) {
            const Capsule drill(inView(pad.centre), inView(pad.centre), pad.drill * zoom / 2);
            plane.ring(drill, drill.shrunk(1), edge);
        }
    }
}
