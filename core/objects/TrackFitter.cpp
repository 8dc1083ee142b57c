#include "objects/TrackFitter.h"

#include "objects/CopperRays.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace {

double length(QPointF v)
{
    return std::hypot(v.x(), v.y());
}

double median(std::vector<double> values)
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
Piece measurePiece(const DepthMap &depth, QPointF a, QPointF b, double depthGuess)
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
    struct Cut
    {
        double at;
        double offset;
        double chord;
    };
    std::vector<Cut> cuts;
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
    std::vector<double> chords;
    for (const Cut &c : cuts)
        chords.push_back(c.chord);
    const double typical = median(chords);
    const double spread = std::max(1.0, 0.15 * typical);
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
std::optional<QPointF> meetingPoint(const std::vector<std::pair<QPointF, QPointF>> &lines)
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

double segmentLength(const TrackSegment &s)
{
    return length(s.to - s.from);
}

// Where exactly two segments meet in a straight line of one width (a junction whose other
// branches were no tracks, a bend too slight to keep), they become one; dots vanish.
std::vector<TrackSegment> joinStraightRuns(std::vector<TrackSegment> tracks)
{
    auto key = [](QPointF p) {
        return std::pair(std::llround(p.x() * 256), std::llround(p.y() * 256));
    };
    // Pieces shorter than half their width (knots of lines round specks) shrink to a point that
    // the tracks ending at them share.
    {
        std::map<std::pair<long long, long long>, std::size_t> pointId;
        std::vector<QPointF> points;
        auto idOf = [&](QPointF p) {
            const auto [at, fresh] = pointId.emplace(key(p), points.size());
            if (fresh)
                points.push_back(p);
            return at->second;
        };
        std::vector<std::size_t> fromId, toId;
        for (const TrackSegment &t : tracks) {
            fromId.push_back(idOf(t.from));
            toId.push_back(idOf(t.to));
        }
        std::vector<std::size_t> parent(points.size());
        std::iota(parent.begin(), parent.end(), std::size_t(0));
        auto root = [&](std::size_t i) {
            while (parent[i] != i)
                i = parent[i] = parent[parent[i]];
            return i;
        };
        for (std::size_t i = 0; i < tracks.size(); ++i)
            if (segmentLength(tracks[i]) < std::max(0.5, tracks[i].width / 2))
                parent[root(fromId[i])] = root(toId[i]);
        std::vector<QPointF> sum(points.size());
        std::vector<int> count(points.size(), 0);
        for (std::size_t p = 0; p < points.size(); ++p) {
            sum[root(p)] += points[p];
            ++count[root(p)];
        }
        std::vector<TrackSegment> kept;
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            const std::size_t a = root(fromId[i]);
            const std::size_t b = root(toId[i]);
            if (a == b)
                continue;
            kept.push_back({sum[a] / count[a], sum[b] / count[b], tracks[i].width});
        }
        tracks = std::move(kept);
    }
    // Two lines round a speck between the same two points are one track.
    {
        std::map<std::pair<std::pair<long long, long long>, std::pair<long long, long long>>,
                 std::size_t>
            between;
        std::vector<bool> twin(tracks.size(), false);
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            auto a = key(tracks[i].from);
            auto b = key(tracks[i].to);
            if (b < a)
                std::swap(a, b);
            const auto [at, fresh] = between.emplace(std::pair(a, b), i);
            if (!fresh) {
                TrackSegment &kept = tracks[at->second];
                kept.width = std::max(kept.width, tracks[i].width);
                twin[i] = true;
            }
        }
        std::size_t i = 0;
        std::erase_if(tracks, [&](const TrackSegment &) { return twin[i++]; });
    }
    std::map<std::pair<long long, long long>, std::vector<std::size_t>> ends;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        ends[key(tracks[i].from)].push_back(i);
        ends[key(tracks[i].to)].push_back(i);
    }
    std::vector<bool> gone(tracks.size(), false);
    for (bool joinedAny = true; joinedAny;) {
        joinedAny = false;
        for (auto &[at, meeting] : ends) {
            if (meeting.size() != 2 || meeting[0] == meeting[1])
                continue;
            TrackSegment &a = tracks[meeting[0]];
            TrackSegment &b = tracks[meeting[1]];
            const QPointF joint = key(a.from) == at ? a.from : a.to;
            const QPointF farA = key(a.from) == at ? a.to : a.from;
            const QPointF farB = key(b.from) == at ? b.to : b.from;
            const double la = segmentLength(a);
            const double lb = segmentLength(b);
            // A piece shorter than its width has no width of its own worth the name.
            const bool aShort = la < a.width;
            const bool bShort = lb < b.width;
            const double width = aShort && !bShort   ? b.width
                                 : bShort && !aShort ? a.width
                                                     : (a.width * la + b.width * lb) / (la + lb);
            const QPointF d = farB - farA;
            const double span = length(d);
            const QPointF v = joint - farA;
            const double off =
                span > 0 ? std::abs(v.x() * d.y() - v.y() * d.x()) / span : length(v);
            if ((!aShort && !bShort && std::abs(a.width - b.width) > std::max(1.0, 0.15 * width)) ||
                off >
                    (aShort || bShort ? std::max(1.5, 0.3 * width) : std::max(1.0, 0.15 * width)) ||
                span < std::max(la, lb))
                continue;
            // b takes a's place; the ends list of a's far end now names b.
            const std::size_t from = meeting[0];
            const std::size_t to = meeting[1];
            b = {farA, farB, width};
            gone[from] = true;
            for (std::size_t &i : ends[key(farA)])
                if (i == from)
                    i = to;
            meeting.clear();
            joinedAny = true;
        }
    }
    std::vector<TrackSegment> joined;
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (!gone[i])
            joined.push_back(tracks[i]);
    return joined;
}

} // namespace

std::vector<TrackSegment> fitTracks(const SkeletonGraph &graph, const std::vector<bool> &use,
                                    const std::vector<NodeEnd> &nodeEnds, const DepthMap &depth,
                                    double minWidth, double maxWidth)
{
    const int width = depth.width();
    // Pieces of each chain, in chain order.
    std::vector<std::vector<Piece>> pieces(graph.chains.size());
    for (std::size_t c = 0; c < graph.chains.size(); ++c) {
        if (!use[c])
            continue;
        const SkeletonChain &chain = graph.chains[c];
        std::vector<QPointF> points;
        std::vector<double> depths;
        for (std::uint32_t p : graph.pixels(chain)) {
            points.push_back(centreOf(p, width));
            const QPoint at = pixelAt(p, width);
            depths.push_back(depth.depth(at.x(), at.y()));
        }
        const double chainDepth = median(depths);
        std::vector<std::size_t> kept{0};
        if (points.size() > 1)
            simplify(points, 0, points.size() - 1, std::max(1.5, 0.3 * chainDepth), kept);
        if (kept.size() == 1)
            kept.push_back(0);
        for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
            std::vector<double> own(depths.begin() + std::ptrdiff_t(kept[k]),
                                    depths.begin() + std::ptrdiff_t(kept[k + 1]) + 1);
            pieces[c].push_back(
                measurePiece(depth, points[kept[k]], points[kept[k + 1]], median(own)));
        }
        // Bends: consecutive pieces meet where their lines cross, if that is near the bend.
        for (std::size_t k = 0; k + 1 < pieces[c].size(); ++k) {
            Piece &p = pieces[c][k];
            Piece &q = pieces[c][k + 1];
            const QPointF bend = (p.to + q.from) / 2;
            const auto crossing =
                meetingPoint({{p.from, unit(p.to - p.from)}, {q.to, unit(q.to - q.from)}});
            const bool near =
                crossing && length(*crossing - bend) <= std::max(p.width, q.width) / 2 + 2;
            p.to = q.from = near ? *crossing : bend;
        }
    }

    // Junctions: every track that ends at a node ends at the point nearest to all their lines.
    struct EndRef
    {
        std::size_t chain;
        bool atStart;
    };
    std::vector<std::vector<EndRef>> endsAt(graph.nodes.size());
    for (std::size_t c = 0; c < graph.chains.size(); ++c) {
        if (!use[c] || pieces[c].empty())
            continue;
        if (graph.chains[c].from >= 0)
            endsAt[std::size_t(graph.chains[c].from)].push_back({c, true});
        if (graph.chains[c].to >= 0)
            endsAt[std::size_t(graph.chains[c].to)].push_back({c, false});
    }
    auto endPoint = [&](const EndRef &e) -> QPointF & {
        return e.atStart ? pieces[e.chain].front().from : pieces[e.chain].back().to;
    };
    auto inward = [&](const EndRef &e) {
        const Piece &p = e.atStart ? pieces[e.chain].front() : pieces[e.chain].back();
        return e.atStart ? unit(p.to - p.from) : unit(p.from - p.to);
    };
    for (std::size_t node = 0; node < graph.nodes.size(); ++node) {
        const auto &ends = endsAt[node];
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
            const Piece &p = e.atStart ? pieces[e.chain].front() : pieces[e.chain].back();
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
        std::vector<std::pair<QPointF, QPointF>> lines;
        for (const EndRef &e : ends) {
            lines.emplace_back(endPoint(e), inward(e));
            const Piece &p = e.atStart ? pieces[e.chain].front() : pieces[e.chain].back();
            widest = std::max(widest, p.width);
        }
        const auto meeting = meetingPoint(lines);
        const QPointF point =
            meeting && length(*meeting - centre) <= widest / 2 + 3 ? *meeting : centre;
        for (const EndRef &e : ends)
            endPoint(e) = point;
    }

    std::vector<TrackSegment> tracks;
    for (const auto &chainPieces : pieces)
        for (const Piece &p : chainPieces)
            if (p.width >= minWidth && p.width <= maxWidth)
                tracks.push_back({p.from, p.to, p.width});
    return joinStraightRuns(std::move(tracks));
}
