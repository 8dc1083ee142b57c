#include "objects/TrackFitter.h"

#include "objects/ArcFinder.h"
#include "objects/CopperRays.h"
#include "objects/ParallelSlices.h"
#include "objects/StraightRuns.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <span>

namespace {

double length(QPointF v)
{
    return std::hypot(v.x(), v.y());
}

// Reorders the values.
double median(std::vector<double> &values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Indices of the points that a polyline through them within `tolerance` keeps (Douglas-Peucker).
void simplify(const std::vector<QPointF> &points, std::size_t first, std::size_t last,
              double tolerance, std::vector<std::size_t> &kept)
{
    const QPointF a = points[first];
    const QPointF d = points[last] - a;
    const double span = length(d);
    double worst = 0;
    std::size_t worstAt = first;
    for (std::size_t i = first + 1; i < last; ++i) {
        const QPointF v = points[i] - a;
        const double off = span > 0 ? std::abs(v.x() * d.y() - v.y() * d.x()) / span : length(v);
        if (off > worst) {
            worst = off;
            worstAt = i;
        }
    }
    if (worst > tolerance) {
        simplify(points, first, worstAt, tolerance, kept);
        simplify(points, worstAt, last, tolerance, kept);
    } else {
        kept.push_back(last);
    }
}

// A piece's circle as measured, with its ends on it.
struct ArcShape
{
    Circle circle;
    double sweep = 0;
    QPointF from;
    QPointF to;
};

// One straight piece: its ends on the measured centre line, and its width. Or a piece along a
// circle (arc: its shape, by index; junctions and pads may move its ends off the circle). Kept
// small: there is one for every straight piece of a page.
struct Piece
{
    QPointF from;
    QPointF to;
    double width = 0;
    std::int32_t arc = -1;
};

// Measures the copper across the piece a-b every pixel along it (away from its ends, where other
// tracks join): the centre line follows the middles of those cuts, the width their length.
struct Cut
{
    double at;
    double offset;
    double chord;
};

// Buffers that one thread reuses from chain to chain.
struct Scratch
{
    std::vector<QPointF> points;
    std::vector<double> depths;
    std::vector<std::size_t> kept;
    std::vector<std::size_t> bends;
    std::vector<Cut> cuts;
    std::vector<double> values;
};

Piece measurePiece(const DepthMap &depth, QPointF a, QPointF b, double depthGuess,
                   double spreadShare, Scratch &scratch)
{
    const double widthGuess = std::max(1.0, 2 * depthGuess - 0.5);
    Piece piece;
    piece.from = a;
    piece.to = b;
    piece.width = widthGuess;
    const QPointF d = b - a;
    const double span = length(d);
    if (span < 1)
        return piece;
    const QPointF u = d / span;
    const QPointF n(-u.y(), u.x());
    const double margin = std::min(depthGuess + 1, span / 2 - 0.5);
    std::vector<Cut> &cuts = scratch.cuts;
    cuts.clear();
    // Every pixel on short pieces, every other on long ones: plenty either way.
    const double step = span > 40 ? 2 : 1;
    for (double t = std::max(0.0, margin); t <= span - margin; t += step) {
        const QPointF p = a + u * t;
        if (!depth.isCopper(int(std::floor(p.x())), int(std::floor(p.y()))))
            continue;
        const double reach = 2 * widthGuess + 4;
        const double plus = distanceToEdge(depth, p, n, reach);
        const double minus = distanceToEdge(depth, p, -n, reach);
        if (plus < 0 || minus < 0)
            continue;
        cuts.push_back({t, (plus - minus) / 2, plus + minus});
    }
    if (cuts.size() < 2)
        return piece;
    std::vector<double> &chords = scratch.values;
    chords.clear();
    for (const Cut &c : cuts)
        chords.push_back(c.chord);
    const double typical = median(chords);
    const double spread = std::max(1.0, spreadShare * typical);
    double s = 0, st = 0, so = 0, stt = 0, sto = 0, chordSum = 0;
    for (const Cut &c : cuts) {
        if (std::abs(c.chord - typical) > spread)
            continue;
        s += 1;
        st += c.at;
        so += c.offset;
        stt += c.at * c.at;
        sto += c.at * c.offset;
        chordSum += c.chord;
    }
    if (s < 2)
        return piece;
    const double det = s * stt - st * st;
    double slope = det > 1e-9 && s >= 3 ? (s * sto - st * so) / det : 0;
    slope = std::clamp(slope, -0.2, 0.2);
    const double intercept = (so - slope * st) / s;
    // Offsets at the piece's ends, along the fitted line.
    piece.from = a + n * intercept;
    piece.to = b + n * (intercept + slope * span);
    piece.width = chordSum / s;
    return piece;
}

QPointF onCircle(const Circle &circle, QPointF towards)
{
    const QPointF d = towards - circle.centre;
    const double l = std::hypot(d.x(), d.y());
    return l > 0 ? circle.centre + d * (circle.radius / l) : towards;
}

// Measures the copper across the arc along its radii, as measurePiece does across a line: the
// radius moves to the middle of the cuts, the width is their length. None when the copper does
// not keep one width along most of it (a knot of crossing lines, not a curved track).
std::optional<std::pair<ArcShape, double>> measureArc(const DepthMap &depth, const ArcSpan &span,
                                                      QPointF a, QPointF b, double depthGuess,
                                                      double spreadShare, Scratch &scratch)
{
    constexpr double steadyShare = 0.7;
    ArcShape shape{span.circle, span.sweep, a, b};
    const double widthGuess = std::max(1.0, 2 * depthGuess - 0.5);
    const double r = span.circle.radius;
    const QPointF startAt = a - span.circle.centre;
    const double start = std::atan2(startAt.y(), startAt.x());
    const double arcLength = std::abs(span.sweep) * r;
    const double margin = std::min(depthGuess + 1, arcLength / 2 - 0.5);
    std::vector<Cut> &cuts = scratch.cuts;
    cuts.clear();
    const double reach = 2 * widthGuess + 4;
    int places = 0;
    for (double t = std::max(0.0, margin); t <= arcLength - margin; t += 1) {
        const double angle = start + std::copysign(t / r, span.sweep);
        const QPointF n(std::cos(angle), std::sin(angle));
        const QPointF p = span.circle.centre + n * r;
        ++places;
        if (!depth.isCopper(int(std::floor(p.x())), int(std::floor(p.y()))))
            continue;
        const double out = distanceToEdge(depth, p, n, reach);
        const double in = distanceToEdge(depth, p, -n, reach);
        if (out < 0 || in < 0)
            continue;
        cuts.push_back({t, (out - in) / 2, out + in});
    }
    if (cuts.size() < 2)
        return std::nullopt;
    std::vector<double> &chords = scratch.values;
    chords.clear();
    for (const Cut &c : cuts)
        chords.push_back(c.chord);
    const double typical = median(chords);
    const double spread = std::max(1.0, spreadShare * typical);
    double count = 0, offsets = 0, chordSum = 0;
    for (const Cut &c : cuts)
        if (std::abs(c.chord - typical) <= spread) {
            count += 1;
            offsets += c.offset;
            chordSum += c.chord;
        }
    if (count < steadyShare * places)
        return std::nullopt;
    shape.circle.radius = std::max(1.0, r + offsets / count);
    shape.from = onCircle(shape.circle, a);
    shape.to = onCircle(shape.circle, b);
    return std::pair{shape, chordSum / count};
}

// The point nearest to all the lines (each through p along the unit u), least squares.
std::optional<QPointF> meetingPoint(std::span<const std::pair<QPointF, QPointF>> lines)
{
    double a = 0, b = 0, c = 0, rx = 0, ry = 0;
    for (const auto &[p, u] : lines) {
        // (I - u u^T)
        const double m00 = 1 - u.x() * u.x();
        const double m01 = -u.x() * u.y();
        const double m11 = 1 - u.y() * u.y();
        a += m00;
        b += m01;
        c += m11;
        rx += m00 * p.x() + m01 * p.y();
        ry += m01 * p.x() + m11 * p.y();
    }
    const double det = a * c - b * b;
    if (det < 0.05 * double(lines.size() * lines.size()) * 0.05)
        return std::nullopt; // nearly parallel
    return QPointF((c * rx - b * ry) / det, (a * ry - b * rx) / det);
}

QPointF centreOf(std::uint32_t index, int width)
{
    const QPoint p = pixelAt(index, width);
    return {p.x() + 0.5, p.y() + 0.5};
}

QPointF unit(QPointF v)
{
    const double l = length(v);
    return l > 0 ? v / l : QPointF(1, 0);
}

// Splits the chain where it bends, measures each piece and appends the pieces in chain order.
void fitChain(const SkeletonGraph &graph, const SkeletonChain &chain, const DepthMap &depth,
              const RecognitionSettings &settings, Scratch &scratch, std::vector<Piece> &out,
              std::vector<ArcShape> &arcsOut)
{
    const int width = depth.width();
    std::vector<QPointF> &points = scratch.points;
    std::vector<double> &depths = scratch.depths;
    points.clear();
    depths.clear();
    for (std::uint32_t p : graph.pixels(chain)) {
        points.push_back(centreOf(p, width));
        depths.push_back(depth.depthAt(p));
    }
    scratch.values.assign(depths.begin(), depths.end());
    const double chainDepth = median(scratch.values);
    std::vector<std::size_t> &kept = scratch.kept;
    kept.assign(1, 0);
    const double bendTolerance = std::max(1.5, settings.bendPerDepth * chainDepth);
    if (points.size() > 1)
        simplify(points, 0, points.size() - 1, bendTolerance, kept);
    if (kept.size() == 1)
        kept.push_back(0);
    const std::size_t firstPiece = out.size();
    auto addStraight = [&](std::size_t from, std::size_t to) {
        scratch.values.assign(depths.begin() + std::ptrdiff_t(from),
                              depths.begin() + std::ptrdiff_t(to) + 1);
        const double own = median(scratch.values);
        out.push_back(
            measurePiece(depth, points[from], points[to], own, settings.widthSpreadShare, scratch));
    };
    ArcLimits limits;
    limits.tolerance = std::max(settings.arcLeast, settings.arcPerDepth * chainDepth);
    limits.overBend = settings.arcOverBend;
    // The depth of a line's skeleton is about half its width.
    limits.minRadius = settings.arcRadiusPerWidth * 2 * chainDepth;
    limits.minLength = settings.arcLengthPerWidth * 2 * chainDepth;
    // Lines bend as they merge into a junction: no arc is looked for so near one.
    auto junction = [&](int node) {
        return node >= 0 && graph.nodes[std::size_t(node)].chainEnds >= 3;
    };
    const auto merging = std::size_t(std::ceil(2 * chainDepth + 2));
    const std::size_t low = junction(chain.from) ? merging : 0;
    const std::size_t high =
        points.size() - 1 - (junction(chain.to) ? std::min(merging, points.size() - 1) : 0);
    std::vector<ArcSpan> arcs;
    if (kept.size() > 2 && low + 2 < high) {
        std::vector<std::size_t> &bends = scratch.bends;
        bends.assign(1, 0);
        for (std::size_t k : kept)
            if (k > low && k < high)
                bends.push_back(k - low);
        bends.push_back(high - low);
        arcs = findArcSpans(std::span<const QPointF>(points).subspan(low, high - low + 1), bends,
                            limits);
        for (ArcSpan &arc : arcs) {
            arc.first += low;
            arc.last += low;
        }
    }
    if (arcs.empty()) {
        for (std::size_t k = 0; k + 1 < kept.size(); ++k)
            addStraight(kept[k], kept[k + 1]);
    } else {
        // Straight stretches between the arcs are split where they bend, on their own.
        std::vector<std::size_t> stretch;
        auto addStretch = [&](std::size_t from, std::size_t to) {
            if (to <= from)
                return;
            stretch.assign(1, from);
            simplify(points, from, to, bendTolerance, stretch);
            for (std::size_t k = 0; k + 1 < stretch.size(); ++k)
                addStraight(stretch[k], stretch[k + 1]);
        };
        std::size_t done = 0;
        for (const ArcSpan &arc : arcs) {
            scratch.values.assign(depths.begin() + std::ptrdiff_t(arc.first),
                                  depths.begin() + std::ptrdiff_t(arc.last) + 1);
            const double own = median(scratch.values);
            const auto measured = measureArc(depth, arc, points[arc.first], points[arc.last], own,
                                             settings.widthSpreadShare, scratch);
            if (!measured)
                continue;
            addStretch(done, arc.first);
            const auto &[shape, width] = *measured;
            out.push_back({shape.from, shape.to, width, std::int32_t(arcsOut.size())});
            arcsOut.push_back(shape);
            done = arc.last;
        }
        addStretch(done, points.size() - 1);
    }
    // Bends: consecutive pieces meet where their lines cross, if that is near the bend.
    for (std::size_t k = firstPiece; k + 1 < out.size(); ++k) {
        Piece &p = out[k];
        Piece &q = out[k + 1];
        // An arc keeps its ends on its circle; a line meets it there.
        if (p.arc >= 0 || q.arc >= 0) {
            const QPointF meet = p.arc >= 0 && q.arc >= 0 ? (p.to + q.from) / 2
                                 : p.arc >= 0             ? p.to
                                                          : q.from;
            p.to = q.from = meet;
            continue;
        }
        const QPointF bend = (p.to + q.from) / 2;
        const std::pair<QPointF, QPointF> lines[] = {{p.from, unit(p.to - p.from)},
                                                     {q.to, unit(q.to - q.from)}};
        const auto crossing = meetingPoint(lines);
        const bool near =
            crossing && length(*crossing - bend) <= std::max(p.width, q.width) / 2 + 2;
        p.to = q.from = near ? *crossing : bend;
    }
}

// Which way a piece leaves its end: along it, or along its circle.
QPointF inwardAt(const Piece &p, bool atStart, const std::vector<ArcShape> &arcs)
{
    if (p.arc < 0)
        return atStart ? unit(p.to - p.from) : unit(p.from - p.to);
    // Along the circle as the arc goes round, backwards at its end.
    const ArcShape &arc = arcs[std::size_t(p.arc)];
    const QPointF radius = (atStart ? arc.from : arc.to) - arc.circle.centre;
    const QPointF ahead = unit(QPointF(-radius.y(), radius.x())) * (arc.sweep >= 0 ? 1 : -1);
    return atStart ? ahead : -ahead;
}

// The arc through the piece's ends as junctions and pads left them. An end moved farther off the
// circle than `tolerance` stays where it was measured and a straight piece goes on to it.
void addArc(const Piece &p, const ArcShape &arc, double tolerance, TrackPieces &result)
{
    const Circle &c = arc.circle;
    auto offCircle = [&](QPointF at) {
        return std::abs(std::hypot(at.x() - c.centre.x(), at.y() - c.centre.y()) - c.radius);
    };
    const QPointF from = offCircle(p.from) <= tolerance ? p.from : arc.from;
    const QPointF to = offCircle(p.to) <= tolerance ? p.to : arc.to;
    auto angleOf = [&](QPointF at) {
        return std::atan2(at.y() - c.centre.y(), at.x() - c.centre.x());
    };
    auto turn = [](double from, double to) {
        return std::remainder(to - from, 2 * std::numbers::pi);
    };
    const double start = angleOf(from);
    const double sweep =
        arc.sweep + turn(angleOf(arc.to), angleOf(to)) - turn(angleOf(arc.from), start);
    const double halfway = start + sweep / 2;
    const QPointF middle = c.centre + QPointF(std::cos(halfway), std::sin(halfway)) * c.radius;
    if (from != p.from)
        result.tracks.push_back({p.from, from, p.width});
    result.arcs.push_back({from, middle, to, p.width});
    if (to != p.to)
        result.tracks.push_back({to, p.to, p.width});
}

} // namespace

TrackPieces fitTracks(const SkeletonGraph &graph, const std::vector<bool> &use,
                      const std::vector<NodeEnd> &nodeEnds, const DepthMap &depth,
                      const RecognitionSettings &settings)
{
    const double minWidth = settings.pixels(settings.minTrackWidthMils);
    const double maxWidth = settings.pixels(settings.maxTrackWidthMils);
    const int threads = std::max(1, settings.threads);
    const int width = depth.width();
    const int chainCount = int(graph.chains.size());
    // The pieces of all chains in chain order: chain c's are [pieceStart[c], pieceStart[c + 1]).
    std::vector<std::uint32_t> pieceStart(graph.chains.size() + 1, 0);
    std::vector<std::vector<Piece>> found(std::size_t(sliceCount(chainCount, threads)));
    std::vector<std::vector<ArcShape>> foundArcs(found.size());
    forEachNumberedSlice(chainCount, threads, [&](int slice, int begin, int end) {
        // Grown here and handed over at the end: lists side by side in `found` share a cache line.
        Scratch scratch;
        std::vector<Piece> out;
        std::vector<ArcShape> arcsOut;
        for (int c = begin; c < end; ++c) {
            const std::size_t before = out.size();
            if (use[std::size_t(c)])
                fitChain(graph, graph.chains[std::size_t(c)], depth, settings, scratch, out,
                         arcsOut);
            pieceStart[std::size_t(c) + 1] = std::uint32_t(out.size() - before);
        }
        found[std::size_t(slice)] = std::move(out);
        foundArcs[std::size_t(slice)] = std::move(arcsOut);
    });
    std::partial_sum(pieceStart.begin(), pieceStart.end(), pieceStart.begin());
    std::vector<Piece> pieces;
    std::vector<ArcShape> arcs;
    pieces.reserve(pieceStart.back());
    for (std::size_t slice = 0; slice < found.size(); ++slice) {
        const auto arcsBefore = std::int32_t(arcs.size());
        for (Piece p : found[slice]) {
            p.arc = p.arc < 0 ? -1 : p.arc + arcsBefore;
            pieces.push_back(p);
        }
        arcs.insert(arcs.end(), foundArcs[slice].begin(), foundArcs[slice].end());
        found[slice] = std::vector<Piece>();
    }

    // Junctions: every track that ends at a node ends at the point nearest to all their lines.
    // The ends at node n are [endStart[n], endStart[n + 1]) of endRefs, in chain order.
    struct EndRef
    {
        std::uint32_t chain;
        bool atStart;
    };
    std::vector<std::uint32_t> endStart(graph.nodes.size() + 1, 0);
    auto forEachEnd = [&](auto &&visit) {
        for (std::size_t c = 0; c < graph.chains.size(); ++c) {
            if (pieceStart[c] == pieceStart[c + 1])
                continue;
            if (graph.chains[c].from >= 0)
                visit(std::size_t(graph.chains[c].from), EndRef{std::uint32_t(c), true});
            if (graph.chains[c].to >= 0)
                visit(std::size_t(graph.chains[c].to), EndRef{std::uint32_t(c), false});
        }
    };
    forEachEnd([&](std::size_t node, EndRef) { ++endStart[node + 1]; });
    std::partial_sum(endStart.begin(), endStart.end(), endStart.begin());
    std::vector<EndRef> endRefs(endStart.back());
    {
        std::vector<std::uint32_t> next(endStart.begin(), endStart.end() - 1);
        forEachEnd([&](std::size_t node, EndRef e) { endRefs[next[node]++] = e; });
    }
    auto endPiece = [&](const EndRef &e) -> Piece & {
        return e.atStart ? pieces[pieceStart[e.chain]] : pieces[pieceStart[e.chain + 1] - 1];
    };
    auto endPoint = [&](const EndRef &e) -> QPointF & {
        return e.atStart ? endPiece(e).from : endPiece(e).to;
    };
    auto inward = [&](const EndRef &e) { return inwardAt(endPiece(e), e.atStart, arcs); };
    std::vector<std::pair<QPointF, QPointF>> lines;
    for (std::size_t node = 0; node < graph.nodes.size(); ++node) {
        const std::span<const EndRef> ends(endRefs.data() + endStart[node],
                                           endStart[node + 1] - endStart[node]);
        if (ends.empty())
            continue;
        const NodeEnd &kind = nodeEnds[node];
        if (kind.kind == NodeEnd::AtPad) {
            for (const EndRef &e : ends)
                endPoint(e) = kind.padCentre;
            continue;
        }
        if (kind.kind == NodeEnd::Fixed)
            continue;
        if (ends.size() == 1 && kind.kind == NodeEnd::Open) {
            // The copper reaches half a width beyond the centre line's end.
            const EndRef &e = ends.front();
            const Piece &p = endPiece(e);
            const QPointF out = -inward(e);
            QPointF &at = endPoint(e);
            const double edge = distanceToEdge(depth, at, out, p.width + 4);
            if (edge >= 0 && depth.isCopper(int(std::floor(at.x())), int(std::floor(at.y()))))
                at += out * std::max(-p.width / 2, edge - p.width / 2);
            continue;
        }
        QPointF centre;
        double widest = 0;
        for (std::uint32_t p : graph.pixels(graph.nodes[node]))
            centre += centreOf(p, width);
        centre /= double(graph.nodes[node].count);
        lines.clear();
        for (const EndRef &e : ends) {
            lines.emplace_back(endPoint(e), inward(e));
            widest = std::max(widest, endPiece(e).width);
        }
        const auto meeting = meetingPoint(lines);
        const QPointF point =
            meeting && length(*meeting - centre) <= widest / 2 + 3 ? *meeting : centre;
        for (const EndRef &e : ends)
            endPoint(e) = point;
    }

    TrackPieces result;
    for (const Piece &p : pieces) {
        if (p.width < minWidth || p.width > maxWidth)
            continue;
        if (p.arc >= 0)
            addArc(p, arcs[std::size_t(p.arc)], std::max(1.5, p.width / 4), result);
        else
            result.tracks.push_back({p.from, p.to, p.width});
    }
    result.tracks = joinStraightRuns(std::move(result.tracks));
    return result;
}
