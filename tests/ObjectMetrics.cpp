#include "ObjectMetrics.h"

#include "objects/ArcGeometry.h"
#include "objects/ObjectRaster.h"
#include "objects/RunComponents.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace {

double segmentLength(const TrackSegment &s)
{
    return std::hypot(s.to.x() - s.from.x(), s.to.y() - s.from.y());
}

// Segments by the 64-pixel cells their box (grown by `reach`) touches.
class SegmentGrid
{
public:
    SegmentGrid(const std::vector<TrackSegment> &segments, double reach) : m_segments(segments)
    {
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const TrackSegment &s = segments[i];
            const double grow = reach + s.width / 2;
            const int x0 = cellOf(std::min(s.from.x(), s.to.x()) - grow);
            const int x1 = cellOf(std::max(s.from.x(), s.to.x()) + grow);
            const int y0 = cellOf(std::min(s.from.y(), s.to.y()) - grow);
            const int y1 = cellOf(std::max(s.from.y(), s.to.y()) + grow);
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    m_cells[key(x, y)].push_back(i);
        }
    }
    template <class Visit> void near(QPointF p, Visit &&visit) const
    {
        const auto found = m_cells.find(key(cellOf(p.x()), cellOf(p.y())));
        if (found == m_cells.end())
            return;
        for (std::size_t i : found->second)
            if (visit(m_segments[i]))
                return;
    }

private:
    static int cellOf(double v) { return int(std::floor(v / 64)); }
    static std::int64_t key(int x, int y) { return std::int64_t(x) * 1000003 + y; }
    const std::vector<TrackSegment> &m_segments;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> m_cells;
};

double tolerance(double width)
{
    return std::max(1.5, width / 4);
}

bool within(double value, double truth, double share, double atLeast)
{
    return std::abs(value - truth) <= std::max(atLeast, share * truth);
}

} // namespace

namespace {

// The pad at an angle in [0, 90), its sides swapped for each quarter turn taken off.
Pad turnedBelowQuarter(Pad pad)
{
    if (pad.shape == PadShape::Round) {
        pad.angleDegrees = 0;
        return pad;
    }
    double angle = std::fmod(std::fmod(pad.angleDegrees, 180) + 180, 180);
    if (angle >= 90) {
        angle -= 90;
        std::swap(pad.width, pad.height);
    }
    pad.angleDegrees = angle > 85 ? angle - 90 : angle;
    if (angle > 85)
        std::swap(pad.width, pad.height);
    return pad;
}

} // namespace

namespace {

// Parts: each true part of two or more pads against the found part most of its found pads lie in.
void scorePartsFound(const TrueBoard &truth, const BoardObjects &found,
                     const std::vector<std::ptrdiff_t> &matchOf, ObjectScores &scores)
{
    if (truth.padParts.size() != truth.pads.size())
        return;
    std::map<int, std::vector<std::size_t>> parts;
    for (std::size_t t = 0; t < truth.pads.size(); ++t)
        if (truth.padParts[t] >= 0)
            parts[truth.padParts[t]].push_back(t);
    std::map<int, int> foundPartSize;
    for (const Pad &pad : found.pads)
        if (pad.footprint > 0)
            ++foundPartSize[pad.footprint];
    int whole = 0;
    int grouped = 0;
    for (const auto &[id, pads] : parts) {
        if (pads.size() < 2)
            continue;
        ++scores.trueParts;
        scores.truePartPads += int(pads.size());
        std::map<int, int> votes;
        for (std::size_t t : pads)
            if (matchOf[t] >= 0 && found.pads[std::size_t(matchOf[t])].footprint > 0)
                ++votes[found.pads[std::size_t(matchOf[t])].footprint];
        if (votes.empty())
            continue;
        const auto best = std::max_element(votes.begin(), votes.end(),
                                           [](auto a, auto b) { return a.second < b.second; });
        grouped += best->second;
        whole += best->second == int(pads.size()) && foundPartSize[best->first] == best->second;
    }
    scores.partsWhole = scores.trueParts > 0 ? double(whole) / scores.trueParts : 1;
    scores.partPadsGrouped = scores.truePartPads > 0 ? double(grouped) / scores.truePartPads : 1;
}

} // namespace

bool padMatches(const Pad &trueOne, const Pad &foundOne)
{
    const Pad truth = turnedBelowQuarter(trueOne);
    const Pad found = turnedBelowQuarter(foundOne);
    if (std::abs(truth.angleDegrees - found.angleDegrees) > 5)
        return false;
    const bool sameSize =
        (within(found.width, truth.width, 0.15, 0) && within(found.height, truth.height, 0.15, 0));
    const bool drill = truth.drill == 0
                           ? found.drill == 0
                           : found.drill > 0 && within(found.drill, truth.drill, 0.2, 0);
    return std::hypot(found.centre.x() - truth.centre.x(), found.centre.y() - truth.centre.y()) <=
               2 &&
           sameSize && drill && found.shape == truth.shape;
}

ObjectScores scoreObjects(const TrueBoard &truth, const CopperRows &copper,
                          const BoardObjects &found)
{
    ObjectScores scores;
    std::vector<TrackSegment> foundTracks = found.tracks;
    std::vector<TrackSegment> arcTracks;
    for (const TrackArc &arc : found.arcs)
        for (const TrackSegment &piece : arcPieces(arc, 0.1))
            arcTracks.push_back(piece);
    foundTracks.insert(foundTracks.end(), arcTracks.begin(), arcTracks.end());
    // Tracks: samples each pixel along the true centre lines, then along the found ones.
    {
        const SegmentGrid grid(foundTracks, 16);
        const SegmentGrid arcGrid(arcTracks, 16);
        double covered = 0;
        double curveCovered = 0;
        for (std::size_t k = 0; k < truth.tracks.size(); ++k) {
            const TrackSegment &t = truth.tracks[k];
            const bool curved = k < truth.curved.size() && truth.curved[k];
            const double length = segmentLength(t);
            const int steps = std::max(1, int(std::ceil(length)));
            for (int i = 0; i < steps; ++i) {
                const QPointF p = t.from + (t.to - t.from) * ((i + 0.5) / steps);
                bool hit = false;
                grid.near(p, [&](const TrackSegment &s) {
                    hit = distanceToSegment(p, s.from, s.to) <= tolerance(t.width) &&
                          within(s.width, t.width, 0.15, 1.5);
                    return hit;
                });
                covered += hit ? length / steps : 0;
                if (!curved)
                    continue;
                bool onArc = false;
                arcGrid.near(p, [&](const TrackSegment &s) {
                    onArc = distanceToSegment(p, s.from, s.to) <= tolerance(t.width) &&
                            within(s.width, t.width, 0.15, 1.5);
                    return onArc;
                });
                curveCovered += onArc ? length / steps : 0;
            }
            scores.trackLength += length;
            scores.curveLength += curved ? length : 0;
        }
        scores.trackFound = scores.trackLength > 0 ? covered / scores.trackLength : 1;
        scores.curveFound = scores.curveLength > 0 ? curveCovered / scores.curveLength : 1;
    }
    {
        const SegmentGrid grid(truth.tracks, 16);
        double onObjects = 0;
        double inPours = 0;
        for (const TrackSegment &s : foundTracks) {
            const double length = segmentLength(s);
            const int steps = std::max(1, int(std::ceil(length)));
            for (int i = 0; i < steps; ++i) {
                const QPointF p = s.from + (s.to - s.from) * ((i + 0.5) / steps);
                bool hit = false;
                grid.near(p, [&](const TrackSegment &t) {
                    hit = distanceToSegment(p, t.from, t.to) <= tolerance(t.width);
                    return hit;
                });
                for (std::size_t k = 0; k < truth.pads.size() && !hit; ++k) {
                    const Pad &pad = truth.pads[k];
                    hit = std::abs(p.x() - pad.centre.x()) <= pad.width / 2 &&
                          std::abs(p.y() - pad.centre.y()) <= pad.height / 2;
                }
                onObjects += hit ? length / steps : 0;
                if (!hit &&
                    std::any_of(truth.pours.begin(), truth.pours.end(),
                                [&](const TruePour &pour) { return pour.area.contains(p); }))
                    inPours += length / steps;
            }
            scores.foundLength += length;
        }
        scores.foundOnObjects = scores.foundLength > 0 ? onObjects / scores.foundLength : 1;
        scores.foundInPours = scores.foundLength > 0 ? inPours / scores.foundLength : 0;
    }
    // Pads, matched one to one.
    {
        std::vector<bool> used(found.pads.size(), false);
        int matched = 0;
        int trueVias = 0;
        int viasMatched = 0;
        int surfaceMatched = 0;
        int drilledMatched = 0;
        int pourMatched = 0;
        std::vector<std::ptrdiff_t> matchOf(truth.pads.size(), -1);
        for (std::size_t ti = 0; ti < truth.pads.size(); ++ti) {
            const Pad &t = truth.pads[ti];
            const bool inPour =
                std::any_of(truth.pours.begin(), truth.pours.end(),
                            [&](const TruePour &pour) { return pour.area.contains(t.centre); });
            scores.truePourPads += inPour ? 1 : 0;
            trueVias += t.via ? 1 : 0;
            scores.trueSurfacePads += t.drill == 0 ? 1 : 0;
            scores.trueDrilledPads += t.drill > 0 && !t.via ? 1 : 0;
            for (std::size_t k = 0; k < found.pads.size(); ++k)
                if (!used[k] && padMatches(t, found.pads[k])) {
                    used[k] = true;
                    matchOf[ti] = std::ptrdiff_t(k);
                    ++matched;
                    viasMatched += t.via && found.pads[k].via ? 1 : 0;
                    surfaceMatched += t.drill == 0 ? 1 : 0;
                    drilledMatched += t.drill > 0 && !t.via ? 1 : 0;
                    pourMatched += inPour ? 1 : 0;
                    break;
                }
        }
        scores.surfacePadsFound =
            scores.trueSurfacePads > 0 ? double(surfaceMatched) / scores.trueSurfacePads : 1;
        scores.drilledPadsFound =
            scores.trueDrilledPads > 0 ? double(drilledMatched) / scores.trueDrilledPads : 1;
        scores.pourPadsFound =
            scores.truePourPads > 0 ? double(pourMatched) / scores.truePourPads : 1;
        scores.truePads = int(truth.pads.size());
        scores.foundPads = int(found.pads.size());
        scores.padsFound = truth.pads.empty() ? 1 : double(matched) / double(truth.pads.size());
        scores.padsReal = found.pads.empty() ? 1 : double(matched) / double(found.pads.size());
        scores.viasFound = trueVias == 0 ? 1 : double(viasMatched) / trueVias;
        scorePartsFound(truth, found, matchOf, scores);
    }
    // Everything drawn back against the copper.
    {
        const std::int32_t width = copper.width();
        const std::int32_t height = copper.height();
        std::vector<bool> drawn(std::size_t(width) * std::size_t(height), false);
        const SpanSink mark = [&](std::int32_t row, std::int32_t first, std::int32_t end) {
            for (std::int32_t c = first; c < end; ++c)
                drawn[std::size_t(row) * std::size_t(width) + std::size_t(c)] = true;
        };
        for (const TrackSegment &s : found.tracks)
            rasteriseTrack(s, width, height, mark);
        for (const TrackArc &a : found.arcs)
            rasteriseArc(a, width, height, mark);
        for (const Pad &p : found.pads)
            rasterisePad(p, width, height, mark);
        for (const CopperRows *rows : {&found.rest, &found.pours})
            for (std::int32_t r = 0; r < rows->height(); ++r)
                for (const PixelRun &run : rows->row(r))
                    mark(r, run.first, run.end);
        std::int64_t both = 0;
        std::int64_t copperPixels = copper.pixelCount();
        std::int64_t drawnPixels = 0;
        for (bool d : drawn)
            drawnPixels += d ? 1 : 0;
        for (std::int32_t r = 0; r < height; ++r)
            for (const PixelRun &run : copper.row(r))
                for (std::int32_t c = run.first; c < run.end; ++c)
                    both += drawn[std::size_t(r) * std::size_t(width) + std::size_t(c)] ? 1 : 0;
        const std::int64_t either = copperPixels + drawnPixels - both;
        scores.overlap = either > 0 ? double(both) / double(either) : 1;
    }
    scores.restPieces = findRunComponents(found.rest, false).count;
    scores.pourPieces = findRunComponents(found.pours, false).count;
    scores.objects = found.tracks.size() + found.arcs.size() + found.pads.size() +
                     scores.restPieces + scores.pourPieces;
    scores.trueObjects = truth.tracks.size() + truth.pads.size() + truth.pours.size();
    scores.runs = copper.runCount();
    return scores;
}

QString ObjectScores::summary() const
{
    return QStringLiteral(
               "tracks found %1 % of %2 px, on objects %3 % of %4 px; pads found %5 % "
               "of %6 (SMD %15 % of %16, drilled %17 % of %18), real %7 % of %8, vias "
               "%9 %; overlap %10; objects %11 (%12 rest pieces, %19 x the true %20) "
               "for %13 runs (1 per %14); tracks in pours %21 %, pads in pours found "
               "%22 % of %23, %24 pour pieces; parts whole %25 % of %26, their pads grouped %27 "
               "%; curves found as arcs %28 % of %29 px")
        .arg(100 * trackFound, 0, 'f', 1)
        .arg(trackLength, 0, 'f', 0)
        .arg(100 * foundOnObjects, 0, 'f', 1)
        .arg(foundLength, 0, 'f', 0)
        .arg(100 * padsFound, 0, 'f', 1)
        .arg(truePads)
        .arg(100 * padsReal, 0, 'f', 1)
        .arg(foundPads)
        .arg(100 * viasFound, 0, 'f', 1)
        .arg(overlap, 0, 'f', 4)
        .arg(objects)
        .arg(restPieces)
        .arg(runs)
        .arg(objects > 0 ? double(runs) / double(objects) : 0.0, 0, 'f', 1)
        .arg(100 * surfacePadsFound, 0, 'f', 1)
        .arg(trueSurfacePads)
        .arg(100 * drilledPadsFound, 0, 'f', 1)
        .arg(trueDrilledPads)
        .arg(trueObjects > 0 ? double(objects) / double(trueObjects) : 0.0, 0, 'f', 2)
        .arg(trueObjects)
        .arg(100 * foundInPours, 0, 'f', 1)
        .arg(100 * pourPadsFound, 0, 'f', 1)
        .arg(truePourPads)
        .arg(pourPieces)
        .arg(100 * partsWhole, 0, 'f', 1)
        .arg(trueParts)
        .arg(100 * partPadsGrouped, 0, 'f', 1)
        .arg(100 * curveFound, 0, 'f', 1)
        .arg(curveLength, 0, 'f', 0);
}
