#include "objects/ObjectRaster.h"

#include "objects/ArcGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

namespace {

using Interval = std::pair<double, double>;

// Where the horizontal line y cuts the disc of radius r about c.
std::optional<Interval> discCut(QPointF c, double r, double y)
{
    const double dy = y - c.y();
    const double squared = r * r - dy * dy;
    if (squared < 0)
        return std::nullopt;
    const double half = std::sqrt(squared);
    return Interval{c.x() - half, c.x() + half};
}

// The line from a towards b, measured once for every row cut from it.
struct Axis
{
    QPointF a;
    QPointF b;
    double length;
    double ux = 0;
    double uy = 0;

    Axis(QPointF from, QPointF to)
        : a(from), b(to), length(std::hypot(to.x() - from.x(), to.y() - from.y()))
    {
        if (length > 0) {
            ux = (to.x() - from.x()) / length;
            uy = (to.y() - from.y()) / length;
        }
    }
};

// Where the line y cuts the band of points within r of the axis whose foot lies between a and b.
std::optional<Interval> bandCut(const Axis &axis, double r, double y)
{
    if (axis.length <= 0)
        return std::nullopt;
    const QPointF a = axis.a;
    const double ux = axis.ux;
    const double uy = axis.uy;
    // Along: 0 <= (x - ax) ux + (y - ay) uy <= length; across: |(x - ax) uy - (y - ay) ux| <= r.
    double low = -HUGE_VAL;
    double high = HUGE_VAL;
    auto clip = [&](double coefficient, double offset, double min, double max) {
        // min <= coefficient * x + offset <= max
        if (std::abs(coefficient) < 1e-12) {
            if (offset < min || offset > max)
                low = HUGE_VAL;
            return;
        }
        double from = (min - offset) / coefficient;
        double to = (max - offset) / coefficient;
        if (from > to)
            std::swap(from, to);
        low = std::max(low, from);
        high = std::min(high, to);
    };
    const double dy = y - a.y();
    clip(ux, -a.x() * ux + dy * uy, 0, axis.length);
    clip(uy, -a.x() * uy - dy * ux, -r, r);
    if (low > high)
        return std::nullopt;
    return Interval{low, high};
}

std::optional<Interval> capsuleCut(const Axis &axis, double r, double y)
{
    std::optional<Interval> result;
    for (const auto &cut : {discCut(axis.a, r, y), discCut(axis.b, r, y), bandCut(axis, r, y)}) {
        if (!cut)
            continue;
        result = result ? Interval{std::min(result->first, cut->first),
                                   std::max(result->second, cut->second)}
                        : *cut;
    }
    return result;
}

// Pixel columns whose centres lie in [from, to].
std::pair<std::int32_t, std::int32_t> columnsOf(Interval cut, std::int32_t width)
{
    const double first = std::ceil(cut.first - 0.5);
    const double last = std::floor(cut.second - 0.5);
    return {std::int32_t(std::clamp(first, 0.0, double(width))),
            std::int32_t(std::clamp(last + 1, 0.0, double(width)))};
}

// Calls cut(row, y) for each pixel row whose centre y lies in [top, bottom].
template <class Cut> void forEachRow(double top, double bottom, std::int32_t height, Cut &&cut)
{
    const auto firstRow = std::int32_t(std::clamp(std::ceil(top - 0.5), 0.0, double(height)));
    const auto endRow = std::int32_t(std::clamp(std::floor(bottom - 0.5) + 1, 0.0, double(height)));
    for (std::int32_t r = firstRow; r < endRow; ++r)
        cut(r, r + 0.5);
}

} // namespace

void rasteriseTrack(const TrackSegment &track, std::int32_t width, std::int32_t height,
                    const SpanSink &span)
{
    const double r = track.width / 2;
    const Axis axis(track.from, track.to);
    forEachRow(std::min(track.from.y(), track.to.y()) - r,
               std::max(track.from.y(), track.to.y()) + r, height, [&](std::int32_t row, double y) {
                   if (const auto cut = capsuleCut(axis, r, y)) {
                       const auto [first, end] = columnsOf(*cut, width);
                       if (first < end)
                           span(row, first, end);
                   }
               });
}

void rasterisePad(const Pad &pad, std::int32_t width, std::int32_t height, const SpanSink &span)
{
    const double angle = pad.angleDegrees * std::numbers::pi / 180;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double hw = pad.width / 2;
    const double hh = pad.height / 2;
    // The pad as a capsule (round and oblong) or as a band of half-width hh along its x axis.
    const bool alongX = pad.width >= pad.height;
    const double radius = pad.shape == PadShape::Rect ? 0 : std::min(hw, hh);
    const double reach = pad.shape == PadShape::Rect ? (alongX ? hw : hh) : std::abs(hw - hh);
    const QPointF axis = alongX ? QPointF(c, s) : QPointF(-s, c);
    const Axis along(pad.centre - axis * reach, pad.centre + axis * reach);
    const double across = alongX ? hh : hw;
    const double extent = std::hypot(hw, hh);
    forEachRow(
        pad.centre.y() - extent, pad.centre.y() + extent, height, [&](std::int32_t row, double y) {
            const auto cut = pad.shape == PadShape::Rect ? bandCut(along, across, y)
                                                         : capsuleCut(along, radius, y);
            if (!cut)
                return;
            const auto [first, end] = columnsOf(*cut, width);
            const auto hole = pad.drill > 0 ? discCut(pad.centre, pad.drill / 2, y) : std::nullopt;
            if (!hole) {
                if (first < end)
                    span(row, first, end);
                return;
            }
            const auto [holeFirst, holeEnd] = columnsOf(*hole, width);
            if (first < std::min(end, holeFirst))
                span(row, first, std::min(end, holeFirst));
            if (std::max(first, holeEnd) < end)
                span(row, std::max(first, holeEnd), end);
        });
}

void rasteriseArc(const TrackArc &arc, std::int32_t width, std::int32_t height,
                  const SpanSink &span)
{
    for (const TrackSegment &piece : arcPieces(arc, 0.05))
        rasteriseTrack(piece, width, height, span);
}
