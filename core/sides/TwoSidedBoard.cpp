#include "sides/TwoSidedBoard.h"

#include "objects/ArcGeometry.h"

#include "objects/UnionFind.h"
#include "sides/CopperWarp.h"
#include "sides/ThroughHoles.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace {

// How far from a point a track or a pour may look for its copper, in pixels.
constexpr int copperReach = 2;

RecognitionSettings recognitionAt(double dotsPerInch, const TwoSidedSettings &sides)
{
    RecognitionSettings settings;
    settings.dotsPerInch = dotsPerInch;
    settings.threads = sides.threads;
    settings.cancelled = sides.cancelled;
    return settings;
}

Pad laidOnto(Pad pad, const SideTransform &transform)
{
    // Pads keep their upright sides: the recogniser found them upright in the bottom picture, so
    // they stand upright on the board, which the top picture shows.
    pad.centre = transform.map(pad.centre);
    pad.width *= transform.scale;
    pad.height *= transform.scale;
    pad.drill *= transform.scale;
    return pad;
}

// A surface pad where a drilled pad of the other side lies is that pad: no surface pad sits on a
// hole, the recognition of one side missed it. One no larger than the drilled pad was fitted
// over the via and a bit of its track, off its middle: it takes the drilled pad's place and
// size. A larger one keeps its own and gets the hole.
void takeHole(Pad &surface, const Pad &drilled)
{
    // Scan noise makes a pad's fit a little larger than the pad.
    constexpr double misfitLarger = 1.25;
    const auto largerSide = [](const Pad &pad) { return std::max(pad.width, pad.height); };
    if (largerSide(surface) <= misfitLarger * largerSide(drilled))
        surface = drilled;
    else
        surface.drill = drilled.drill;
}

// Which bottom pads (in the top's frame) stay: one where a top pad lies is that pad when either
// has a hole, and a top surface pad takes the hole.
std::vector<bool> mergeThroughPads(std::vector<Pad> &topPads, const std::vector<Pad> &bottomPads,
                                   double reach)
{
    std::vector<bool> kept(bottomPads.size(), true);
    for (std::size_t b = 0; b < bottomPads.size(); ++b) {
        const Pad &pad = bottomPads[b];
        Pad *nearest = nullptr;
        double nearestDistance = reach;
        for (Pad &top : topPads) {
            const QPointF d = top.centre - pad.centre;
            const double distance = std::hypot(d.x(), d.y());
            if ((pad.drill > 0 || top.drill > 0) && distance <= nearestDistance) {
                nearestDistance = distance;
                nearest = &top;
            }
        }
        if (!nearest)
            continue;
        if (nearest->drill <= 0)
            takeHole(*nearest, pad);
        kept[b] = false;
    }
    return kept;
}

// The areas of both sides in one numbering, the bottom's after the top's, joined where copper
// passes from one side to the other.
class BoardConnections
{
public:
    BoardConnections(const SideAreas &top, const SideAreas &bottom, const SideTransform &transform)
        : m_top(top), m_bottom(bottom), m_transform(transform),
          m_sets(std::size_t(top.count()) + bottom.count())
    {
    }

    std::int64_t bottomKey(std::int64_t area) const { return area < 0 ? -1 : area + m_top.count(); }

    // Joins the areas under a pad, and under its hole on the other side; returns one of them
    // (-1 when the pad lies on no copper).
    std::int64_t joinTopPad(const Pad &pad)
    {
        std::vector<std::int64_t> keys = m_top.areasOfPad(pad, pad.centre, 1);
        if (pad.drill > 0)
            for (const std::int64_t area :
                 m_bottom.areasOfPad(pad, m_transform.unmap(pad.centre), 1 / m_transform.scale))
                keys.push_back(bottomKey(area));
        return joinAll(keys);
    }
    // The same for a pad of the bottom, in the bottom's frame.
    std::int64_t joinBottomPad(const Pad &pad)
    {
        std::vector<std::int64_t> keys;
        for (const std::int64_t area : m_bottom.areasOfPad(pad, pad.centre, 1))
            keys.push_back(bottomKey(area));
        if (pad.drill > 0)
            for (const std::int64_t area :
                 m_top.areasOfPad(pad, m_transform.map(pad.centre), m_transform.scale))
                keys.push_back(area);
        return joinAll(keys);
    }

    std::uint32_t root(std::int64_t key) { return m_sets.root(std::uint32_t(key)); }

private:
    std::int64_t joinAll(const std::vector<std::int64_t> &keys)
    {
        for (std::size_t i = 1; i < keys.size(); ++i)
            m_sets.join(std::uint32_t(keys[0]), std::uint32_t(keys[i]));
        return keys.empty() ? -1 : keys[0];
    }

    const SideAreas &m_top;
    const SideAreas &m_bottom;
    const SideTransform &m_transform;
    UnionFind m_sets;
};

// Numbers the nets: every set of joined areas that holds two pads or more, in the order of its
// first pad from the top of the picture (in rows of `rowHeight`), then from the left.
void numberNets(TwoSidedBoard &board, BoardConnections &connections,
                const std::vector<std::int64_t> &topPadKeys,
                const std::vector<std::int64_t> &bottomPadKeys,
                const std::vector<QPointF> &bottomCentres, const std::vector<bool> &bottomKept,
                double rowHeight)
{
    struct PlacedPad
    {
        QPointF centre;
        std::int64_t key;
    };
    std::vector<PlacedPad> pads;
    for (std::size_t i = 0; i < board.top.pads.size(); ++i)
        pads.push_back({board.top.pads[i].centre, topPadKeys[i]});
    for (std::size_t i = 0; i < bottomPadKeys.size(); ++i)
        if (bottomKept[i])
            pads.push_back({bottomCentres[i], bottomPadKeys[i]});
    // Rows a few pixels high, so that the pads of one row of a part, found a pixel apart, still
    // go from left to right.
    const auto rowOf = [rowHeight](const PlacedPad &pad) {
        return std::floor(pad.centre.y() / rowHeight);
    };
    std::stable_sort(pads.begin(), pads.end(), [&](const PlacedPad &a, const PlacedPad &b) {
        return rowOf(a) != rowOf(b) ? rowOf(a) < rowOf(b) : a.centre.x() < b.centre.x();
    });
    std::map<std::uint32_t, int> padsOfSet;
    for (const PlacedPad &pad : pads)
        if (pad.key >= 0)
            ++padsOfSet[connections.root(pad.key)];
    std::map<std::uint32_t, std::int32_t> netOfSet;
    for (const PlacedPad &pad : pads) {
        if (pad.key < 0)
            continue;
        const std::uint32_t set = connections.root(pad.key);
        if (padsOfSet[set] >= 2 && !netOfSet.count(set))
            netOfSet[set] = ++board.netCount;
    }
    const auto netOf = [&](std::int64_t key) -> std::int32_t {
        if (key < 0)
            return 0;
        const auto net = netOfSet.find(connections.root(key));
        return net == netOfSet.end() ? 0 : net->second;
    };
    for (std::uint32_t a = 0; a < board.topAreas.count(); ++a)
        board.topAreaNets.push_back(netOf(a));
    for (std::uint32_t a = 0; a < board.bottomAreas.count(); ++a)
        board.bottomAreaNets.push_back(netOf(connections.bottomKey(a)));
    for (const std::int64_t key : topPadKeys)
        board.topPadNets.push_back(netOf(key));
    for (std::size_t i = 0; i < bottomPadKeys.size(); ++i)
        if (bottomKept[i])
            board.bottomPadNets.push_back(netOf(bottomPadKeys[i]));
}

} // namespace

std::vector<QPointF> holeCentres(const std::vector<Pad> &pads)
{
    std::vector<QPointF> centres;
    for (const Pad &pad : pads)
        if (pad.drill > 0)
            centres.push_back(pad.centre);
    return centres;
}

double holeMatchPixels(double dotsPerInch)
{
    return 15 * dotsPerInch / 1000; // well under any hole pitch (50 mils and up)
}

std::int32_t TwoSidedBoard::topNetAt(QPointF p) const
{
    const std::int64_t area = topAreas.areaNear(p, copperReach);
    return area < 0 ? 0 : topAreaNets[std::size_t(area)];
}

std::int32_t TwoSidedBoard::bottomNetAt(QPointF p) const
{
    const std::int64_t area = bottomAreas.areaNear(transform.unmap(p), copperReach);
    return area < 0 ? 0 : bottomAreaNets[std::size_t(area)];
}

TwoSidedBoard buildTwoSidedBoard(SideCopper top, SideCopper bottom,
                                 const TwoSidedSettings &settings)
{
    TwoSidedBoard board;
    board.width = top.copper.width();
    board.height = top.copper.height();
    board.top = recogniseObjects(top.copper, recognitionAt(top.dotsPerInch, settings));
    BoardObjects bottomObjects =
        recogniseObjects(bottom.copper, recognitionAt(bottom.dotsPerInch, settings));
    if (settings.cancelled && *settings.cancelled)
        return board;
    // Nets and the warp of the bottom go by straight tracks.
    straightenArcs(board.top, 0.25);
    straightenArcs(bottomObjects, 0.25);

    const double reach = holeMatchPixels(top.dotsPerInch);
    if (settings.transform) {
        board.transform = *settings.transform;
    } else {
        AlignmentLimits limits;
        limits.maxTurnDegrees = settings.maxTurnDegrees;
        limits.expectedScale = top.dotsPerInch / bottom.dotsPerInch;
        limits.matchPixels = reach;
        limits.maxRmsPixels = std::max(1.0, 2 * top.dotsPerInch / 1000);
        board.alignment =
            alignHoles(holeCentres(board.top.pads), holeCentres(bottomObjects.pads), limits);
        board.transform = board.alignment->transform;
    }

    // Holes through both sides that neither side's recognition made a pad of.
    std::vector<Pad> found = board.top.pads;
    for (const Pad &pad : bottomObjects.pads)
        found.push_back(laidOnto(pad, board.transform));
    for (const Pad &pad : padsOfUnfoundHoles(top.copper, bottom.copper, board.transform, found,
                                             recognitionAt(top.dotsPerInch, settings),
                                             recognitionAt(bottom.dotsPerInch, settings), reach))
        board.top.pads.push_back(pad);

    // Connections, each side in its own frame.
    board.topAreas = SideAreas(std::move(top.copper));
    board.bottomAreas = SideAreas(std::move(bottom.copper));
    BoardConnections connections(board.topAreas, board.bottomAreas, board.transform);
    std::vector<std::int64_t> topPadKeys, bottomPadKeys;
    for (const Pad &pad : board.top.pads)
        topPadKeys.push_back(connections.joinTopPad(pad));
    for (const Pad &pad : bottomObjects.pads)
        bottomPadKeys.push_back(connections.joinBottomPad(pad));
    std::vector<std::int64_t> bottomTrackAreas;
    for (const TrackSegment &track : bottomObjects.tracks)
        bottomTrackAreas.push_back(
            board.bottomAreas.areaNear((track.from + track.to) / 2, copperReach));

    // The bottom laid onto the top.
    for (Pad &pad : bottomObjects.pads)
        pad = laidOnto(pad, board.transform);
    for (TrackSegment &track : bottomObjects.tracks) {
        track.from = board.transform.map(track.from);
        track.to = board.transform.map(track.to);
        track.width *= board.transform.scale;
    }
    const std::vector<bool> kept = mergeThroughPads(board.top.pads, bottomObjects.pads, reach);
    std::vector<QPointF> bottomCentres;
    for (const Pad &pad : bottomObjects.pads)
        bottomCentres.push_back(pad.centre);
    numberNets(board, connections, topPadKeys, bottomPadKeys, bottomCentres, kept,
               10 * top.dotsPerInch / 1000);
    std::vector<Pad> keptPads;
    for (std::size_t i = 0; i < bottomObjects.pads.size(); ++i)
        if (kept[i])
            keptPads.push_back(bottomObjects.pads[i]);
    bottomObjects.pads = std::move(keptPads);

    for (const TrackSegment &track : board.top.tracks)
        board.topTrackNets.push_back(board.topNetAt((track.from + track.to) / 2));
    for (const std::int64_t area : bottomTrackAreas)
        board.bottomTrackNets.push_back(area < 0 ? 0 : board.bottomAreaNets[std::size_t(area)]);
    bottomObjects.rest = warpCopper(bottomObjects.rest, board.transform, board.width, board.height);
    bottomObjects.pours =
        warpCopper(bottomObjects.pours, board.transform, board.width, board.height);
    board.bottom = std::move(bottomObjects);
    return board;
}
