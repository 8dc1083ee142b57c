#include "shapes/OutlineArcs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

struct Vec
{
    double x;
    double y;
};

Vec operator-(Vec a, Vec b)
{
    return {a.x - b.x, a.y - b.y};
}

double crossOf(Vec a, Vec b)
{
    return a.x * b.y - a.y * b.x;
}

double lengthOf(Vec a)
{
    return std::sqrt(a.x * a.x + a.y * a.y);
}

Vec pixelsOf(EighthGridPoint p)
{
    return {p.x(), p.y()};
}

double squaredDistanceToSegment(Vec p, Vec a, Vec b)
{
    const Vec ab = b - a;
    const double squared = ab.x * ab.x + ab.y * ab.y;
    const double t = squared > 0
                         ? std::clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / squared, 0.0, 1.0)
                         : 0.0;
    const Vec off = p - Vec{a.x + t * ab.x, a.y + t * ab.y};
    return off.x * off.x + off.y * off.y;
}

// An arc from one corner of the smooth outline to a later one, through one in between.
struct Arc
{
    Vec centre;
    double radius;
    double from;  // angle of the start
    double sweep; // signed: the way from the start through the middle to the end
    bool turnsToCopper;

    Vec at(double share) const
    {
        const double angle = from + share * sweep;
        return {centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
    }
};

// The arc from a through b to c; none when they (nearly) lie on a line or it sweeps more than
// a quarter turn.
bool arcThrough(Vec a, Vec b, Vec c, Arc &arc)
{
    const double turn = crossOf(b - a, c - b);
    const double d = 2 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
    if (std::abs(turn) < 1e-9 || std::abs(d) < 1e-12)
        return false;
    const double aa = a.x * a.x + a.y * a.y, bb = b.x * b.x + b.y * b.y, cc = c.x * c.x + c.y * c.y;
    arc.centre = {(aa * (b.y - c.y) + bb * (c.y - a.y) + cc * (a.y - b.y)) / d,
                  (aa * (c.x - b.x) + bb * (a.x - c.x) + cc * (b.x - a.x)) / d};
    arc.radius = lengthOf(a - arc.centre);
    if (arc.radius > 1e5)
        return false;
    constexpr double fullTurn = 2 * std::numbers::pi;
    const auto angleOf = [&arc](Vec p) {
        return std::atan2(p.y - arc.centre.y, p.x - arc.centre.x);
    };
    const auto ahead = [](double angle) {
        return std::fmod(std::fmod(angle, fullTurn) + fullTurn, fullTurn);
    };
    arc.from = angleOf(a);
    const double toEnd = ahead(angleOf(c) - arc.from);
    // y points down: a turn to the clockwise side (the copper's) goes the way angles grow.
    arc.turnsToCopper = turn > 0;
    arc.sweep = arc.turnsToCopper ? toEnd : toEnd - fullTurn;
    return std::abs(arc.sweep) <= std::numbers::pi / 2;
}

class ArcFitter
{
public:
    ArcFitter(const Contour &exact, const SmoothContour &smooth) : m_source(&smooth)
    {
        m_corners.reserve(exact.size());
        for (const GridPoint &p : exact)
            if (m_corners.empty() || !(p == m_corners.back()))
                m_corners.push_back(p);
        while (m_corners.size() > 1 && m_corners.back() == m_corners.front())
            m_corners.pop_back();
    }

    ArcContour fit()
    {
        const std::size_t count = m_source->size();
        if (count < 4 || m_corners.size() < 4 || !locate())
            return straightEdges(*m_source);
        markCorners();
        const std::size_t start = startingCorner();
        ArcContour edges;
        for (std::size_t r = 0; r < count;) {
            const std::size_t k = (start + r) % count;
            std::size_t best = 1;
            Arc bestArc{};
            int misses = 0;
            for (std::size_t m = 2; r + m <= count && m <= maxSpan && misses < 2; ++m) {
                Arc arc{};
                if (fits(k, m, arc)) {
                    best = m;
                    bestArc = arc;
                    misses = 0;
                } else {
                    ++misses;
                }
            }
            OutlineEdge edge{(*m_source)[k]};
            if (best > 1) {
                const Vec middle = bestArc.at(0.5);
                edge.arc = true;
                edge.middleX = middle.x;
                edge.middleY = middle.y;
            }
            edges.push_back(edge);
            r += best;
        }
        return edges;
    }

private:
    static constexpr std::size_t maxSpan = 256;
    // Arcs tried for a run of edges: their middles this far apart across the chord.
    static constexpr int offsetAttempts = 9;
    static constexpr double offsetStep = 0.06;
    // Arcs are checked at points this far apart along them, and held this much nearer than the
    // reach, which covers the stretch between two points.
    static constexpr double sampleSpacing = 0.04;
    static constexpr double coarseSpacing = 0.5;
    // The smooth outline's corners lie at most 3/8 pixel beside the exact edges.
    static constexpr double besideLimit = 0.4;

    // Where each smooth corner lies along the exact outline: edge index plus the share of the
    // edge where it lies or beside which it lies, growing round the outline from the first
    // smooth corner. Corners lie beside an edge at its ends only inside a turn: such a corner
    // counts as lying beside the edge out of the turn, after the turn's own corner.
    bool locate()
    {
        const std::size_t n = m_corners.size();
        const auto on = [this, n](Vec p, std::size_t edge, double &share) {
            const Vec a = cornerAt(edge % n);
            const Vec b = cornerAt((edge + 1) % n);
            const Vec ab = b - a;
            const double length = lengthOf(ab);
            const double along = ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / length;
            if (along < 0 || along > length - besideLimit)
                return false;
            share = along / length;
            return std::abs(crossOf(ab, p - a)) <= besideLimit * length;
        };
        m_at.clear();
        std::size_t edge = 0;
        double share = 0;
        while (edge < n && !on(smoothAt(0), edge, share))
            ++edge;
        if (edge == n)
            return false;
        m_at.push_back(double(edge) + share);
        for (std::size_t k = 1; k < m_source->size(); ++k) {
            const double previous = m_at.back();
            std::size_t e = std::size_t(previous);
            bool found = false;
            for (; e < std::size_t(m_at.front()) + n + 1; ++e)
                if (on(smoothAt(k), e, share) && double(e) + share > previous) {
                    found = true;
                    break;
                }
            if (!found || double(e) + share >= m_at.front() + double(n))
                return false;
            m_at.push_back(double(e) + share);
        }
        return true;
    }

    // Corners that point out of the copper, and corners the outline passes more than once.
    void markCorners()
    {
        const std::size_t n = m_corners.size();
        m_pointsOut.assign(n, false);
        m_repeated.assign(n, false);
        std::vector<std::uint64_t> keys;
        keys.reserve(n);
        const auto keyOf = [this](std::size_t c) {
            return std::uint64_t(std::uint32_t(m_corners[c].x)) << 32 |
                   std::uint32_t(m_corners[c].y);
        };
        for (std::size_t c = 0; c < n; ++c) {
            const Vec in = cornerAt(c) - cornerAt((c + n - 1) % n);
            const Vec out = cornerAt((c + 1) % n) - cornerAt(c);
            m_pointsOut[c] = crossOf(in, out) > 0;
            keys.push_back(keyOf(c));
        }
        std::sort(keys.begin(), keys.end());
        for (std::size_t c = 0; c < n; ++c) {
            const auto [from, to] = std::equal_range(keys.begin(), keys.end(), keyOf(c));
            m_repeated[c] = to - from > 1;
        }
    }

    // A corner no arc passes: one on a point the outline passes twice, else the sharpest turn.
    std::size_t startingCorner() const
    {
        const std::size_t count = m_source->size();
        const std::size_t n = m_corners.size();
        std::size_t sharpest = 0;
        double sharpestTurn = -1;
        for (std::size_t k = 0; k < count; ++k) {
            const double at = std::fmod(m_at[k], double(n));
            if (at == std::floor(at) && m_repeated[std::size_t(at)])
                return k;
            const double turn = turnAt(k);
            if (turn > sharpestTurn) {
                sharpestTurn = turn;
                sharpest = k;
            }
        }
        return sharpest;
    }

    // How far the straight smooth outline turns at corner k, in radians.
    double turnAt(std::size_t k) const
    {
        const std::size_t count = m_source->size();
        const Vec in = smoothAt(k) - smoothAt((k + count - 1) % count);
        const Vec out = smoothAt((k + 1) % count) - smoothAt(k);
        return std::abs(std::atan2(crossOf(in, out), in.x * out.x + in.y * out.y));
    }

    // Position of smooth corner k + j (j may pass the last corner) along the unrolled outline.
    double positionOf(std::size_t k, std::size_t j) const
    {
        const std::size_t count = m_source->size();
        const std::size_t index = (k + j) % count;
        return m_at[index] + (index < k ? double(m_corners.size()) : 0.0);
    }

    // The arc from corner k to corner k + span: through the corner half way, or, where that
    // leaves a corner pointing out of the copper on the copper's side, moved towards the copper
    // just past the last such corner.
    bool fits(std::size_t k, std::size_t span, Arc &arc) const
    {
        const std::size_t count = m_source->size();
        const std::size_t n = m_corners.size();
        const Vec a = smoothAt(k);
        const Vec c = smoothAt((k + span) % count);
        const Vec chord = c - a;
        const double length = lengthOf(chord);
        if (length == 0)
            return false;
        const Vec half{(a.x + c.x) / 2, (a.y + c.y) / 2};
        // The copper lies to the clockwise side, with y down.
        const Vec towardsCopper{-chord.y / length, chord.x / length};
        // How far towards the copper from the chord's middle an arc through p crosses the
        // chord's bisector.
        const auto offsetThrough = [&](Vec p, double &offset) {
            Arc through{};
            if (!arcThrough(a, p, c, through))
                return false;
            const Vec middle = through.at(0.5);
            offset = (middle.x - half.x) * towardsCopper.x + (middle.y - half.y) * towardsCopper.y;
            return true;
        };
        double through = 0;
        if (!offsetThrough(smoothAt((k + span / 2) % count), through))
            return false;
        const double first = positionOf(k, 0);
        const double last = positionOf(k, span);
        // An arc leaves its chord by at most 45 degrees at each end: where the outline turns by
        // at most 60 degrees at both ends, it cannot turn back over the edge beside it.
        if (turnAt(k) > std::numbers::pi / 3 || turnAt((k + span) % count) > std::numbers::pi / 3)
            return false;
        // Where the outline passes twice, the other way through leaves at any angle: an arc
        // neither passes nor ends there.
        for (const double end : {first, last})
            if (end == std::floor(end) && m_repeated[std::size_t(end) % n])
                return false;
        double least = -length / 2; // no further out than half a turn
        for (auto corner = std::size_t(std::floor(first)) + 1; double(corner) < last; ++corner) {
            const std::size_t at = corner % n;
            if (m_repeated[at])
                return false;
            double offset = 0;
            if (m_pointsOut[at] && offsetThrough(cornerAt(at), offset))
                least = std::max(least, offset + 1e-6);
        }
        // The arc through the corner half way first, then others a little apart, nearest first.
        for (int attempt = 0; attempt < offsetAttempts; ++attempt) {
            const double step = (attempt + 1) / 2 * offsetStep * (attempt % 2 ? 1 : -1);
            const double offset = std::max(least, through + step);
            if (attempt > 0 && offset == least && through + step < least)
                continue;
            if (arcThrough(a,
                           {half.x + offset * towardsCopper.x, half.y + offset * towardsCopper.y},
                           c, arc) &&
                staysNear(arc, k, span, first, last))
                return true;
        }
        return false;
    }

    // Every point of the arc within the reach of the exact edges it replaces.
    bool staysNear(const Arc &arc, std::size_t k, std::size_t span, double first, double last) const
    {
        const std::size_t count = m_source->size();
        // Quick refusal: the smooth corners in between near the arc.
        for (std::size_t j = 1; j < span; ++j) {
            const double off =
                std::abs(lengthOf(smoothAt((k + j) % count) - arc.centre) - arc.radius);
            if (off > smoothOutlineReach)
                return false;
        }
        // Points far apart find most arcs that stray; close ones then prove the rest.
        return nearAt(arc, first, last, coarseSpacing, smoothOutlineReach) &&
               nearAt(arc, first, last, sampleSpacing, smoothOutlineReach - sampleSpacing / 2);
    }

    // Whether points of the arc `spacing` apart lie within `limit` of the exact edges between
    // positions first and last.
    bool nearAt(const Arc &arc, double first, double last, double spacing, double limit) const
    {
        const std::size_t n = m_corners.size();
        const auto firstEdge = std::size_t(std::floor(first));
        const auto lastEdge = std::size_t(std::floor(last));
        const auto samples = std::max<std::size_t>(
            1, std::size_t(std::ceil(arc.radius * std::abs(arc.sweep) / spacing)));
        const double squaredLimit = limit * limit;
        // From the centre to each point in turn, turned by the same small angle each time.
        const double turn = arc.sweep / double(samples);
        const double cosine = std::cos(turn), sine = std::sin(turn);
        Vec spoke{arc.radius * std::cos(arc.from), arc.radius * std::sin(arc.from)};
        std::size_t near = firstEdge;
        for (std::size_t s = 0; s <= samples; ++s) {
            const Vec p{arc.centre.x + spoke.x, arc.centre.y + spoke.y};
            spoke = {spoke.x * cosine - spoke.y * sine, spoke.x * sine + spoke.y * cosine};
            const std::size_t from = near > firstEdge + 2 ? near - 2 : firstEdge;
            const std::size_t to = std::min(lastEdge, near + 4);
            double nearest = squaredLimit + 1;
            for (std::size_t e = from; e <= to; ++e) {
                const std::size_t at = e < n ? e : e - n;
                const double d =
                    squaredDistanceToSegment(p, cornerAt(at), cornerAt(at + 1 < n ? at + 1 : 0));
                if (d < nearest) {
                    nearest = d;
                    near = e;
                }
            }
            if (nearest > squaredLimit)
                return false;
        }
        return true;
    }

    Vec cornerAt(std::size_t c) const { return {double(m_corners[c].x), double(m_corners[c].y)}; }
    Vec smoothAt(std::size_t k) const { return pixelsOf((*m_source)[k]); }

    std::vector<GridPoint> m_corners; // of the exact outline
    const SmoothContour *m_source;
    std::vector<double> m_at; // per smooth corner, see locate
    std::vector<bool> m_pointsOut;
    std::vector<bool> m_repeated;
};

} // namespace

ArcContour fitArcs(const Contour &exact, const SmoothContour &smooth)
{
    return ArcFitter(exact, smooth).fit();
}

ArcContour straightEdges(const SmoothContour &smooth)
{
    ArcContour edges;
    edges.reserve(smooth.size());
    for (const EighthGridPoint &p : smooth)
        edges.push_back({p});
    return edges;
}
