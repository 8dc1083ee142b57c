#include "objects/TrackFitter.h"

#include "objects/CopperRays.h"
#include "objects/ParallelSlices.h"
#include "objects/StraightRuns.h"

#include <algorithm>
#include <cmath>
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

// One straight piece: its ends on the measured centre line, and its width.
struct Piece
{
    QPointF from;
    QPointF to;
    double width = 0;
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
    std::vector<Cut> cuts;
    std::vector<double> values;
};

Piece measurePiece(const DepthMap &depth, QPointF a, QPointF b, double depthGuess,
                   double spreadShare, Scratch &scratch)
{
    const double widthGuess = std::max(1.0, 2 * depthGuess - 0.5);
    Piece piece{a, b, widthGuess};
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
              const RecognitionSettings &settings, Scratch &scratch, std::vector<Piece> &out)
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
    if (points.size() > 1)
        simplify(points, 0, points.size() - 1, std::max(1.5, settings.bendPerDepth * chainDepth),
                 kept);
    if (kept.size() == 1)
        kept.push_back(0);
    const std::size_t firstPiece = out.size();
    for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
        scratch.values.assign(depths.begin() + std::ptrdiff_t(kept[k]),
                              depths.begin() + std::ptrdiff_t(kept[k + 1]) + 1);
        const double own = median(scratch.values);
        out.push_back(measurePiece(depth, points[kept[k]], points[kept[k + 1]], own,
                                   settings.widthSpreadShare, scratch));
    }
    // Bends: consecutive pieces meet where their lines cross, if that is near the bend.
    for (std::size_t k = firstPiece; k + 1 < out.size(); ++k) {
        Piece &p = out[k];
        Piece &q = out[k + 1];
        const QPointF bend = (p.to + q.from) / 2;
        const std::pair<QPointF, QPointF> lines[] = {{p.from, unit(p.to - p.from)},
                                                     {q.to, unit(q.to - q.from)}};
        const auto crossing = meetingPoint(lines);
        const bool near =
            crossing && length(*crossing - bend) <= std::max(p.width, q.width) / 2 + 2;
        p.to = q.from = near ? *crossing : bend;
    }
}

} // namespace

std::vector<TrackSegment> fitTracks(const SkeletonGraph &graph, const std::vector<bool> &use,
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
    forEachNumberedSlice(chainCount, threads, [&](int slice, int begin, int end) {
        // Grown here and handed over at the end: lists side by side in `found` share a cache line.
        Scratch scratch;
        std::vector<Piece> out;
        for (int c = begin; c < end; ++c) {
            const std::size_t before = out.size();
            if (use[std::size_t(c)])
                fitChain(graph, graph.chains[std::size_t(c)], depth, settings, scratch, out);
            pieceStart[std::size_t(c) + 1] = std::uint32_t(out.size() - before);
        }
        found[std::size_t(slice)] = std::move(out);
    });
    std::partial_sum(pieceStart.begin(), pieceStart.end(), pieceStart.begin());
    std::vector<Piece> pieces;
    pieces.reserve(pieceStart.back());
    for (std::vector<Piece> &slice : found) {
        pieces.insert(pieces.end(), slice.begin(), slice.end());
        slice = std::vector<Piece>();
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
    auto inward = [&](const EndRef &e) {
        const Piece &p = endPiece(e);
        return e.atStart ? unit(p.to - p.from) : unit(p.from - p.to);
    };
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

    std::vector<TrackSegment> tracks;
    for (const Piece &p : pieces)
        if (p.width >= minWidth && p.width <= maxWidth)
            tracks.push_back({p.from, p.to, p.width});
    return joinStraightRuns(std::move(tracks));
}
