#include "sides/HoleAlignment.h"

#include "OstrelError.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <unordered_map>

namespace {

// Points by square cells a match distance wide, to find the nearest one within that distance.
class NearestPoint
{
public:
    NearestPoint(const std::vector<QPointF> &points, double reach)
        : m_points(points), m_reach(reach)
    {
        for (std::size_t i = 0; i < points.size(); ++i)
            m_cells[key(cellOf(points[i].x()), cellOf(points[i].y()))].push_back(i);
    }

    // The index of the nearest point within the reach of p, or -1.
    std::ptrdiff_t find(QPointF p, double *distanceSquared = nullptr) const
    {
        std::ptrdiff_t best = -1;
        double bestSquared = m_reach * m_reach;
        const std::int64_t cx = cellOf(p.x()), cy = cellOf(p.y());
        for (std::int64_t y = cy - 1; y <= cy + 1; ++y)
            for (std::int64_t x = cx - 1; x <= cx + 1; ++x) {
                const auto cell = m_cells.find(key(x, y));
                if (cell == m_cells.end())
                    continue;
                for (const std::size_t i : cell->second) {
                    const QPointF d = m_points[i] - p;
                    const double squared = d.x() * d.x() + d.y() * d.y();
                    if (squared <= bestSquared) {
                        bestSquared = squared;
                        best = std::ptrdiff_t(i);
                    }
                }
            }
        if (distanceSquared)
            *distanceSquared = bestSquared;
        return best;
    }

private:
    std::int64_t cellOf(double v) const { return std::int64_t(std::floor(v / m_reach)); }
    static std::int64_t key(std::int64_t x, std::int64_t y) { return x << 32 ^ (y & 0xffffffff); }

    const std::vector<QPointF> &m_points;
    double m_reach;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> m_cells;
};

struct HolePair
{
    double length;
    double angle;
    std::uint32_t first;
    std::uint32_t second;
};

double wrapAngle(double radians)
{
    while (radians > std::numbers::pi)
        radians -= 2 * std::numbers::pi;
    while (radians < -std::numbers::pi)
        radians += 2 * std::numbers::pi;
    return radians;
}

double extentOf(const std::vector<QPointF> &points)
{
    double left = points[0].x(), right = left, top = points[0].y(), bottom = top;
    for (const QPointF &p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return std::max(right - left, bottom - top);
}

// Bottom holes matched to top holes under `transform`, each top hole to its nearest bottom hole.
struct Matches
{
    std::vector<QPointF> from;
    std::vector<QPointF> to;
    double sumSquared = 0;
};

Matches matchHoles(const std::vector<QPointF> &bottom, const NearestPoint &top,
                   const std::vector<QPointF> &topPoints, const SideTransform &transform)
{
    std::vector<std::ptrdiff_t> taken(topPoints.size(), -1);
    std::vector<double> takenSquared(topPoints.size());
    for (std::size_t i = 0; i < bottom.size(); ++i) {
        double squared = 0;
        const std::ptrdiff_t t = top.find(transform.map(bottom[i]), &squared);
        if (t >= 0 && (taken[std::size_t(t)] < 0 || squared < takenSquared[std::size_t(t)])) {
            taken[std::size_t(t)] = std::ptrdiff_t(i);
            takenSquared[std::size_t(t)] = squared;
        }
    }
    Matches matches;
    for (std::size_t t = 0; t < topPoints.size(); ++t)
        if (taken[t] >= 0) {
            matches.from.push_back(bottom[std::size_t(taken[t])]);
            matches.to.push_back(topPoints[t]);
            matches.sumSquared += takenSquared[t];
        }
    return matches;
}

} // namespace

SideTransform fitSimilarity(const std::vector<QPointF> &from, const std::vector<QPointF> &to)
{
    const double n = double(from.size());
    QPointF meanFrom, meanTo;
    for (std::size_t i = 0; i < from.size(); ++i) {
        meanFrom += from[i] / n;
        meanTo += to[i] / n;
    }
    double along = 0, across = 0, spread = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        const QPointF f = from[i] - meanFrom, t = to[i] - meanTo;
        along += f.x() * t.x() + f.y() * t.y();
        across += f.x() * t.y() - f.y() * t.x();
        spread += f.x() * f.x() + f.y() * f.y();
    }
    SideTransform transform;
    if (spread <= 0)
        return transform;
    const double c = along / spread, s = across / spread;
    transform.angleDegrees = std::atan2(s, c) * 180 / std::numbers::pi;
    transform.scale = std::hypot(c, s);
    transform.dx = meanTo.x() - (c * meanFrom.x() - s * meanFrom.y());
    transform.dy = meanTo.y() - (s * meanFrom.x() + c * meanFrom.y());
    return transform;
}

HoleAlignment alignHoles(const std::vector<QPointF> &top, const std::vector<QPointF> &bottom,
                         const AlignmentLimits &limits)
{
    if (top.size() < 3 || bottom.size() < 3)
        throw OstrelError(QStringLiteral("Found %1 drilled holes on the top and %2 on the bottom; "
                                         "aligning the sides needs at least 3 on each.")
                              .arg(top.size())
                              .arg(bottom.size()));
    const NearestPoint topIndex(top, limits.matchPixels);
    const double maxTurn = limits.maxTurnDegrees * std::numbers::pi / 180;
    const double lowScale = limits.expectedScale * (1 - limits.scaleTolerance);
    const double highScale = limits.expectedScale * (1 + limits.scaleTolerance);
    // Long pairs give the turn and scale best; short ones are many and alike.
    const double minLength = std::max(extentOf(top) / 5, 4 * limits.matchPixels);

    // Pairs of bottom holes by length; a large board gives its pairs from every few holes.
    const std::size_t stride = std::max<std::size_t>(1, bottom.size() / 1000);
    std::vector<HolePair> pairs;
    for (std::size_t i = 0; i < bottom.size(); i += stride)
        for (std::size_t j = i + stride; j < bottom.size(); j += stride) {
            const QPointF d = bottom[j] - bottom[i];
            const double length = std::hypot(d.x(), d.y());
            if (length * highScale >= minLength)
                pairs.push_back(
                    {length, std::atan2(d.y(), d.x()), std::uint32_t(i), std::uint32_t(j)});
        }
    std::sort(pairs.begin(), pairs.end(),
              [](const HolePair &a, const HolePair &b) { return a.length < b.length; });

    std::mt19937_64 random(1);
    std::uniform_int_distribution<std::size_t> pick(0, top.size() - 1);
    const std::size_t fewer = std::min(top.size(), bottom.size());
    SideTransform best;
    std::size_t bestCount = 0;
    std::size_t tries = 200; // lowered once a good consensus shows how many pairs hold
    for (std::size_t trial = 0, draws = 0; trial < tries && draws < 20 * tries; ++draws) {
        const std::size_t a = pick(random), b = pick(random);
        const QPointF d = top[b] - top[a];
        const double length = std::hypot(d.x(), d.y());
        if (length < minLength)
            continue;
        ++trial;
        const double angle = std::atan2(d.y(), d.x());
        auto pair =
            std::lower_bound(pairs.begin(), pairs.end(), length / highScale,
                             [](const HolePair &p, double value) { return p.length < value; });
        for (; pair != pairs.end() && pair->length <= length / lowScale; ++pair) {
            for (const bool reversed : {false, true}) {
                const double turn =
                    wrapAngle(angle - pair->angle - (reversed ? std::numbers::pi : 0));
                if (std::abs(turn) > maxTurn)
                    continue;
                SideTransform guess;
                guess.angleDegrees = turn * 180 / std::numbers::pi;
                guess.scale = length / pair->length;
                const QPointF from = bottom[reversed ? pair->second : pair->first];
                const QPointF turned = guess.map(from);
                guess.dx = top[a].x() - turned.x();
                guess.dy = top[a].y() - turned.y();
                std::size_t count = 0;
                for (std::size_t i = 0; i < bottom.size(); ++i) {
                    if (topIndex.find(guess.map(bottom[i])) >= 0)
                        ++count;
                    else if (count + (bottom.size() - i - 1) <= bestCount)
                        break;
                }
                if (count > bestCount) {
                    bestCount = count;
                    best = guess;
                    // Enough trials that one of them draws two matched holes, nearly surely.
                    const double share = std::min(1.0, double(count) / double(fewer));
                    const double miss = 1 - share * share;
                    if (miss <= 0)
                        tries = trial;
                    else
                        tries = std::min<std::size_t>(
                            tries, std::size_t(std::ceil(std::log(0.001) / std::log(miss))) + 2);
                }
            }
        }
    }
    if (bestCount < 3)
        throw OstrelError(QStringLiteral("Only %1 holes of the bottom lie where holes of the top "
                                         "do; aligning the sides needs at least 3.")
                              .arg(bestCount));

    // Least squares over the holes the consensus matches, until the matches settle.
    Matches matches = matchHoles(bottom, topIndex, top, best);
    for (int round = 0; round < 8 && matches.from.size() >= 3; ++round) {
        best = fitSimilarity(matches.from, matches.to);
        Matches next = matchHoles(bottom, topIndex, top, best);
        const bool settled = next.to == matches.to && next.from == matches.from;
        matches = std::move(next);
        if (settled)
            break;
    }
    HoleAlignment alignment;
    alignment.transform = best;
    alignment.holes = int(matches.from.size());
    if (alignment.holes < 3)
        throw OstrelError(QStringLiteral("Only %1 holes of the bottom lie where holes of the top "
                                         "do; aligning the sides needs at least 3.")
                              .arg(alignment.holes));
    alignment.rmsPixels = std::sqrt(matches.sumSquared / alignment.holes);
    if (alignment.rmsPixels > limits.maxRmsPixels)
        throw OstrelError(QStringLiteral("The holes of the two sides fit no one transform well: "
                                         "%1 px RMS over %2 holes (at most %3 px).")
                              .arg(alignment.rmsPixels, 0, 'f', 2)
                              .arg(alignment.holes)
                              .arg(limits.maxRmsPixels));
    return alignment;
}
