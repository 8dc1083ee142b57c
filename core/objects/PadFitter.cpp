#include "objects/PadFitter.h"

#include "objects/CopperRays.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr int rayCount = 64;

struct Ray
{
    double cos;
    double sin;
    double length; // negative when the ray runs out of reach
};

// Up to one value a ray, kept on the stack: a fit makes many such lists.
template <class T> class PerRay
{
public:
    void push_back(const T &value) { m_values[m_size++] = value; }
    void append(const PerRay &other)
    {
        for (const T &value : other)
            push_back(value);
    }
    const T *begin() const { return m_values.data(); }
    const T *end() const { return m_values.data() + m_size; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

private:
    std::array<T, 2 * rayCount> m_values;
    std::size_t m_size = 0;
};

// The value most others agree with to within `tolerance`, as their mean; 0 when none given. Sorted,
// the values within reach of each one are a window that slides along.
double agreedValue(const PerRay<double> &values, double tolerance)
{
    std::array<double, 2 * rayCount> sorted;
    const std::size_t n = values.size();
    std::copy(values.begin(), values.end(), sorted.begin());
    std::sort(sorted.begin(), sorted.begin() + std::ptrdiff_t(n));
    std::size_t best = 0;
    double bestMean = 0;
    std::size_t low = 0;
    std::size_t high = 0;
    double sum = 0; // of sorted[low, high)
    for (std::size_t i = 0; i < n; ++i) {
        while (sorted[low] < sorted[i] - tolerance)
            sum -= sorted[low++];
        while (high < n && sorted[high] <= sorted[i] + tolerance)
            sum += sorted[high++];
        const std::size_t count = high - low;
        const double mean = sum / double(count);
        if (count > best || (count == best && mean < bestMean)) {
            best = count;
            bestMean = mean;
        }
    }
    return bestMean;
}

// The rays' directions, clockwise from x (y down).
const std::array<QPointF, rayCount> &rayDirections()
{
    static const std::array<QPointF, rayCount> directions = [] {
        std::array<QPointF, rayCount> unit;
        for (std::size_t i = 0; i < unit.size(); ++i) {
            const double angle = 2 * std::numbers::pi * double(i) / rayCount;
            unit[i] = {std::cos(angle), std::sin(angle)};
        }
        return unit;
    }();
    return directions;
}

// The unit vector `degrees` clockwise from x (y down).
QPointF unitAt(double degrees)
{
    const double radians = degrees * std::numbers::pi / 180;
    return {std::cos(radians), std::sin(radians)};
}

// Exit distance from `origin` along (dx, dy) out of the convex pad outline; 0 if outside.
double exitDistance(const Pad &pad, QPointF origin, double dx, double dy)
{
    QPointF o = origin - pad.centre;
    if (pad.angleDegrees != 0) {
        // In the pad's own frame, where it lies along x or y.
        const QPointF along = unitAt(pad.angleDegrees);
        o = {o.x() * along.x() + o.y() * along.y(), o.y() * along.x() - o.x() * along.y()};
        const double turnedX = dx * along.x() + dy * along.y();
        dy = dy * along.x() - dx * along.y();
        dx = turnedX;
    }
    const double hw = pad.width / 2;
    const double hh = pad.height / 2;
    auto boxExit = [&](double ax, double ay) {
        // Leaving |x| <= ax, |y| <= ay.
        double t = HUGE_VAL;
        if (dx > 0)
            t = std::min(t, (ax - o.x()) / dx);
        else if (dx < 0)
            t = std::min(t, (-ax - o.x()) / dx);
        if (dy > 0)
            t = std::min(t, (ay - o.y()) / dy);
        else if (dy < 0)
            t = std::min(t, (-ay - o.y()) / dy);
        return t;
    };
    auto discExit = [&](double cx, double cy, double r) {
        const double px = o.x() - cx;
        const double py = o.y() - cy;
        const double b = px * dx + py * dy;
        const double c = px * px + py * py - r * r;
        const double disc = b * b - c;
        return disc < 0 ? -HUGE_VAL : -b + std::sqrt(disc);
    };
    switch (pad.shape) {
    case PadShape::Round:
        return std::max(0.0, discExit(0, 0, hw));
    case PadShape::Rect:
        return std::max(0.0, boxExit(hw, hh));
    case PadShape::Oblong: {
        const double r = std::min(hw, hh);
        const double reach = std::abs(hw - hh);
        const bool alongX = hw >= hh;
        double t = alongX ? discExit(-reach, 0, r) : discExit(0, -reach, r);
        t = std::max(t, alongX ? discExit(reach, 0, r) : discExit(0, reach, r));
        // The middle part counts only where the ray starts inside it.
        if (std::abs(alongX ? o.x() : o.y()) <= reach)
            t = std::max(t, alongX ? boxExit(reach, r) : boxExit(r, reach));
        return std::max(0.0, t);
    }
    }
    return 0;
}

std::size_t explainedRays(const Pad &pad, QPointF origin, const std::array<Ray, rayCount> &rays,
                          const RecognitionSettings &settings)
{
    const double tolerance = std::max(settings.rayToleranceLeast,
                                      settings.rayToleranceShare * std::min(pad.width, pad.height));
    std::size_t count = 0;
    for (const Ray &ray : rays)
        if (ray.length >= 0 &&
            std::abs(ray.length - exitDistance(pad, origin, ray.cos, ray.sin)) <= tolerance)
            ++count;
    return count;
}

// A circle through the given points by least squares on x^2 + y^2 + D x + E y + F = 0.
std::optional<std::pair<QPointF, double>> fitCircle(const PerRay<QPointF> &points)
{
    if (points.size() < 6)
        return std::nullopt;
    QPointF mean;
    for (const QPointF &p : points)
        mean += p;
    mean /= double(points.size());
    double suu = 0, suv = 0, svv = 0, suuu = 0, svvv = 0, suvv = 0, svuu = 0;
    for (const QPointF &p : points) {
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
    if (std::abs(det) < 1e-9)
        return std::nullopt;
    const double bu = (suuu + suvv) / 2;
    const double bv = (svvv + svuu) / 2;
    const double uc = (bu * svv - bv * suv) / det;
    const double vc = (suu * bv - suv * bu) / det;
    const double radius = std::sqrt(uc * uc + vc * vc + (suu + svv) / double(points.size()));
    return std::pair{QPointF(mean.x() + uc, mean.y() + vc), radius};
}

// A rectangle fitted to the rays in a frame turned `turn` degrees clockwise (y down): each side
// from the rays within 11.25 degrees of its normal. From the centre, opposite sides are one
// measure: a track leading in spoils one of them at most. Nothing when too few sides are seen.
std::optional<Pad> fitBox(const std::array<Ray, rayCount> &rays, QPointF start, double turn,
                          bool fromCentre)
{
    // The rays' directions in the frame; the frame's axes fall on rays for turns by 45 degrees.
    const QPointF along = unitAt(turn);
    const auto first = std::size_t(std::lround(turn / 360 * rayCount));
    const auto ray = [&](std::size_t i) -> const Ray & { return rays[(first + i) % rayCount]; };
    const auto localCos = [&](const Ray &r) { return r.cos * along.x() + r.sin * along.y(); };
    const auto localSin = [&](const Ray &r) { return r.sin * along.x() - r.cos * along.y(); };
    std::array<PerRay<double>, 4> reach;
    for (int s = 0; s < 4; ++s)
        for (int i = -2; i <= 2; ++i) {
            const Ray &r = ray(std::size_t(s * rayCount / 4 + i + rayCount));
            if (r.length >= 0)
                reach[std::size_t(s)].push_back(
                    r.length * rayDirections()[std::size_t((i + rayCount) % rayCount)].x());
        }
    std::array<double, 4> side{}; // right, down, left, up in the frame
    std::array<bool, 4> seen{};
    for (std::size_t s = 0; s < 4; ++s) {
        PerRay<double> values = reach[s];
        if (fromCentre || values.empty())
            values.append(reach[(s + 2) % 4]);
        seen[s] = !reach[s].empty();
        side[s] = agreedValue(values, 0.75);
    }
    if (!(seen[0] || seen[2]) || !(seen[1] || seen[3]))
        return std::nullopt;
    // Each side again from every ray the box says ends on it, twice over: a track that spoiled
    // the few rays square on is outvoted by the rest of the side.
    for (int round = 0; round < 2; ++round) {
        std::array<PerRay<double>, 4> onSide;
        for (const Ray &r : rays) {
            if (r.length < 0)
                continue;
            const double c = localCos(r);
            const double n = localSin(r);
            // Where the ray leaves the box [-side[2], side[0]] x [-side[3], side[1]].
            const double tx = c > 0 ? side[0] / c : c < 0 ? -side[2] / c : HUGE_VAL;
            const double ty = n > 0 ? side[1] / n : n < 0 ? -side[3] / n : HUGE_VAL;
            if (tx < ty)
                onSide[c > 0 ? 0 : 2].push_back(r.length * std::abs(c));
            else
                onSide[n > 0 ? 1 : 3].push_back(r.length * std::abs(n));
        }
        for (std::size_t k = 0; k < 4; ++k)
            if (onSide[k].size() >= 3)
                side[k] = agreedValue(onSide[k], 0.75);
    }
    const QPointF local((side[0] - side[2]) / 2, (side[1] - side[3]) / 2);
    Pad box;
    box.centre = start + QPointF(local.x() * along.x() - local.y() * along.y(),
                                 local.x() * along.y() + local.y() * along.x());
    box.width = side[0] + side[2];
    box.height = side[1] + side[3];
    box.shape = PadShape::Rect;
    box.angleDegrees = turn;
    return box;
}

} // namespace

namespace {

// The best fit, and in `box` the rectangle that explains the most rays (none when no rectangle
// was tried).
std::optional<PadFit> fitPadOnce(const DepthMap &copper, QPointF start, double maxRadius,
                                 bool startsInHole, bool fromCentre,
                                 const RecognitionSettings &settings, std::optional<Pad> &box)
{
    box.reset();
    const std::array<QPointF, rayCount> &directions = rayDirections();
    std::array<Ray, rayCount> rays;
    for (std::size_t i = 0; i < rays.size(); ++i)
        rays[i] = {directions[i].x(), directions[i].y(),
                   distanceToEdge(copper, start, directions[i], maxRadius, startsInHole)};

    std::array<Pad, 5> candidates;
    std::size_t candidateCount = 0;

    // Round: the radius most rays agree on, then a circle through the rays that end near it.
    PerRay<double> lengths;
    for (const Ray &ray : rays)
        if (ray.length >= 0)
            lengths.push_back(ray.length);
    if (lengths.size() < rayCount / 3)
        return std::nullopt;
    const double radius = agreedValue(lengths, 1.0);
    PerRay<QPointF> rim;
    for (const Ray &ray : rays)
        if (ray.length >= 0 && std::abs(ray.length - radius) <= 1.5)
            rim.push_back(start + QPointF(ray.cos, ray.sin) * ray.length);
    if (const auto circle = fitCircle(rim)) {
        Pad round;
        round.centre = circle->first;
        round.width = round.height = 2 * circle->second;
        round.shape = PadShape::Round;
        candidates[candidateCount++] = round;
    }

    // Rectangular and oblong, lying along x and y or turned by 45 degrees.
    for (const double turn : {0.0, 45.0}) {
        const auto box = fitBox(rays, start, turn, fromCentre);
        if (!box)
            continue;
        candidates[candidateCount++] = *box;
        if (std::max(box->width, box->height) >
            settings.oblongAspect * std::min(box->width, box->height)) {
            Pad oblong = *box;
            oblong.shape = PadShape::Oblong;
            candidates[candidateCount++] = oblong;
        }
    }

    std::optional<PadFit> best;
    std::size_t bestCount = 0;
    std::size_t boxCount = 0;
    for (std::size_t k = 0; k < candidateCount; ++k) {
        const Pad &pad = candidates[k];
        const std::size_t count = explainedRays(pad, start, rays, settings);
        if (pad.shape == PadShape::Rect && (!box || count > boxCount)) {
            box = pad;
            boxCount = count;
        }
        // A turned pad must explain clearly more than the upright shapes: rough edges favour
        // neither, and upright pads are the most.
        const double lead = pad.angleDegrees != 0 && best && best->pad.angleDegrees == 0
                                ? settings.turnedLead * rayCount
                                : 0;
        if (double(count) > double(bestCount) + lead) {
            bestCount = count;
            best = PadFit{pad, double(count) / rayCount};
        }
    }
    return best;
}

} // namespace

namespace {

// A long pad's corners beyond its round ends: the share of the pixels there that are copper, or
// nothing when there are too few to tell. Rays tell a rounded rectangle from an oblong badly
// where the pad is narrow; the corners' copper tells them apart at any size.
std::optional<double> cornerFill(const DepthMap &copper, const Pad &pad, double beyond = 0,
                                 int fewest = 2)
{
    const double hw = pad.width / 2;
    const double hh = pad.height / 2;
    const bool alongX = hw >= hh;
    const double radius = std::min(hw, hh);
    const double reach = std::abs(hw - hh);
    const QPointF along = unitAt(pad.angleDegrees);
    const double reachX = pad.angleDegrees == 0 ? hw : std::hypot(hw, hh);
    const double reachY = pad.angleDegrees == 0 ? hh : reachX;
    int all = 0;
    int filled = 0;
    for (int y = int(std::floor(pad.centre.y() - reachY));
         y <= int(std::ceil(pad.centre.y() + reachY)); ++y)
        for (int x = int(std::floor(pad.centre.x() - reachX));
             x <= int(std::ceil(pad.centre.x() + reachX)); ++x) {
            const QPointF d(x + 0.5 - pad.centre.x(), y + 0.5 - pad.centre.y());
            const double dx = std::abs(d.x() * along.x() + d.y() * along.y());
            const double dy = std::abs(d.y() * along.x() - d.x() * along.y());
            // Inside the box less a quarter pixel, outside the capsule.
            if (dx > hw - 0.25 || dy > hh - 0.25)
                continue;
            const double along = std::max(0.0, (alongX ? dx : dy) - reach);
            const double across = alongX ? dy : dx;
            if (std::hypot(along, across) <= radius + beyond)
                continue;
            ++all;
            filled += copper.isCopper(x, y) ? 1 : 0;
        }
    if (all < fewest)
        return std::nullopt;
    return double(filled) / all;
}

} // namespace

std::optional<PadFit> fitPad(const DepthMap &copper, QPointF start, double maxRadius,
                             bool startsInHole, const RecognitionSettings &settings)
{
    std::optional<Pad> box;
    auto fit = fitPadOnce(copper, start, maxRadius, startsInHole, startsInHole, settings, box);
    // Rays from off the centre see the far sides at a slant; a second look from the centre found
    // measures them square on. A drill's centre is the pad's already.
    if (fit && !startsInHole) {
        const QPointF centre = fit->pad.centre;
        if (std::hypot(centre.x() - start.x(), centre.y() - start.y()) > 0.5 &&
            copper.isCopper(int(std::floor(centre.x())), int(std::floor(centre.y())))) {
            std::optional<Pad> boxAgain;
            auto again = fitPadOnce(copper, centre, maxRadius, false, true, settings, boxAgain);
            if (again && again->explained >= fit->explained) {
                fit = again;
                box = boxAgain;
            }
        }
    }
    // A square surface pad with well rounded corners explains the rays about as a disc does;
    // its corners beyond the disc, a quarter of them bare, tell it from one. A pixel past the
    // disc, so that a disc a little wider than the box fills none of them.
    if (fit && fit->pad.shape == PadShape::Round && !startsInHole && box &&
        std::max(box->width, box->height) <=
            settings.oblongAspect * std::min(box->width, box->height)) {
        Pad inscribed = *box;
        inscribed.shape = PadShape::Oblong;
        if (const auto fill = cornerFill(copper, inscribed, 1, 8);
            fill && *fill >= settings.rectCornerFill)
            fit->pad = *box;
    }
    if (fit && fit->pad.shape != PadShape::Round &&
        std::min(fit->pad.width, fit->pad.height) < settings.cornersTellBelow &&
        std::max(fit->pad.width, fit->pad.height) >
            settings.oblongAspect * std::min(fit->pad.width, fit->pad.height)) {
        // Surface pads are nearly all rectangles, rounded or not: too small to tell, one is.
        const auto fill = cornerFill(copper, fit->pad);
        if (fill)
            fit->pad.shape = *fill >= settings.rectCornerFill ? PadShape::Rect : PadShape::Oblong;
        else if (!startsInHole)
            fit->pad.shape = PadShape::Rect;
    }
    return fit;
}
