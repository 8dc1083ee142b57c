#include "objects/ArcFinder.h"

#include "objects/ArcGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double squared = QPointF::dotProduct(d, d);
    const double t =
        squared > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / squared, 0.0, 1.0) : 0.0;
    return distance(p, a + d * t);
}

// The circle nearest to the points in the least-squares sense of their squared distances
// (algebraic fit), about their mean so that far coordinates lose no precision.
std::optional<Circle> fitCircle(std::span<const QPointF> points)
{
    QPointF mean;
    for (QPointF p : points)
        mean += p;
    mean /= double(points.size());
    double suu = 0, suv = 0, svv = 0, suuu = 0, svvv = 0, suvv = 0, svuu = 0;
    for (QPointF p : points) {
        const double u = p.x() - mean.x();
        const double v = p.y() - mean.y();
        suu += u * u;
        suv += u * v;
        svv += v * v;
        suuu += u * u * u;
        svvv += v * v * v;
        suvv += u * v * v;
        svuu += v * u * u;
    }
    const double det = suu * svv - suv * suv;
    if (det <= 1e-9 * (suu + svv) * (suu + svv))
        return std::nullopt;
    const double bu = (suuu + suvv) / 2;
    const double bv = (svvv + svuu) / 2;
    const double uc = (bu * svv - bv * suv) / det;
    const double vc = (bv * suu - bu * suv) / det;
    const double n = double(points.size());
    return Circle{mean + QPointF(uc, vc), std::sqrt(uc * uc + vc * vc + (suu + svv) / n)};
}

double worstMiss(std::span<const QPointF> points, const Circle &circle)
{
    double worst = 0;
    for (QPointF p : points)
        worst = std::max(worst, std::abs(distance(p, circle.centre) - circle.radius));
    return worst;
}

// How far the points lie from the best single bend: straight from the first to the point
// farthest from their chord, and on to the last.
double bendMiss(std::span<const QPointF> points)
{
    const QPointF a = points.front();
    const QPointF b = points.back();
    std::size_t corner = 0;
    double farthest = -1;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (const double off = distanceToSegment(points[i], a, b); off > farthest) {
            farthest = off;
            corner = i;
        }
    double worst = 0;
    for (std::size_t i = 0; i < points.size(); ++i)
        worst = std::max(worst, i <= corner ? distanceToSegment(points[i], a, points[corner])
                                            : distanceToSegment(points[i], points[corner], b));
    return worst;
}

// The angle the points turn through about the centre, and whether they go round one way only.
std::optional<double> sweepAbout(std::span<const QPointF> points, QPointF centre)
{
    double sweep = 0;
    double travelled = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const QPointF a = points[i - 1] - centre;
        const QPointF b = points[i] - centre;
        const double turn = turnBetween(a, b);
        sweep += turn;
        travelled += std::abs(turn);
    }
    if (travelled - std::abs(sweep) > 0.1 * travelled + 1e-9)
        return std::nullopt;
    return sweep;
}

// Whether the points turn all along, as a circle does: the chords of their four quarters (by
// length) each turn the same way by a good share of the whole sweep. A corner, however noisy,
// leaves two quarters on one of its straight legs.
bool turnsAllAlong(std::span<const QPointF> points, double sweep)
{
    std::vector<double> along(points.size(), 0.0);
    for (std::size_t i = 1; i < points.size(); ++i)
        along[i] = along[i - 1] + distance(points[i - 1], points[i]);
    const double total = along.back();
    QPointF marks[5];
    std::size_t i = 0;
    for (int q = 0; q <= 4; ++q) {
        while (i + 1 < points.size() && along[i] < total * q / 4)
            ++i;
        marks[q] = points[i];
    }
    for (int q = 0; q + 2 <= 4; ++q) {
        const QPointF a = marks[q + 1] - marks[q];
        const QPointF b = marks[q + 2] - marks[q + 1];
        const double turn = turnBetween(a, b);
        if (turn * sweep <= 0 || std::abs(turn) < std::abs(sweep) / 10)
            return false;
    }
    return true;
}

struct Fit
{
    Circle circle;
    double miss = 0;
};

std::optional<Fit> fitWithin(std::span<const QPointF> points, const ArcLimits &limits)
{
    const auto circle = fitCircle(points);
    if (!circle || circle->radius < limits.minRadius)
        return std::nullopt;
    const double miss = worstMiss(points, *circle);
    if (miss > limits.tolerance)
        return std::nullopt;
    return Fit{*circle, miss};
}

} // namespace

std::vector<ArcSpan> findArcSpans(std::span<const QPointF> points,
                                  std::span<const std::size_t> bends, const ArcLimits &limits)
{
    std::vector<ArcSpan> spans;
    constexpr double mostSweep = 1.9 * std::numbers::pi;
    auto stretch = [&](std::size_t first, std::size_t last) {
        return points.subspan(first, last - first + 1);
    };
    std::size_t floor = 0; // the last point of the arc before
    std::size_t k = 0;
    while (k + 2 < bends.size()) {
        // The longest run of pieces from bend k that one circle fits.
        std::optional<Fit> best;
        std::size_t bestEnd = k;
        for (std::size_t m = k + 2; m < bends.size(); ++m) {
            const auto fit = fitWithin(stretch(bends[k], bends[m]), limits);
            if (!fit)
                break;
            best = fit;
            bestEnd = m;
        }
        if (!best) {
            ++k;
            continue;
        }
        // Grown into the lines on either side while they stay on the circle.
        std::size_t first = bends[k];
        std::size_t last = bends[bestEnd];
        const Circle circle = best->circle;
        const double growTolerance = 0.75 * limits.tolerance;
        auto onCircle = [&](std::size_t i) {
            return std::abs(distance(points[i], circle.centre) - circle.radius) <= growTolerance;
        };
        while (first > floor && onCircle(first - 1))
            --first;
        while (last + 1 < points.size() && onCircle(last + 1))
            ++last;
        Fit fit = *best;
        if (const auto grown = fitWithin(stretch(first, last), limits))
            fit = *grown;
        const auto along = stretch(first, last);
        const auto sweep = sweepAbout(along, fit.circle.centre);
        const double bend = bendMiss(along);
        if (sweep && std::abs(*sweep) <= mostSweep && turnsAllAlong(along, *sweep) &&
            std::abs(*sweep) * fit.circle.radius >= limits.minLength &&
            bend >= std::max(limits.tolerance, limits.overBend * fit.miss)) {
            spans.push_back({first, last, fit.circle, *sweep});
            floor = last;
            while (k < bends.size() && bends[k] < last)
                ++k;
        } else {
            ++k;
        }
    }
    return spans;
}
