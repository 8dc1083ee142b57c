#include "sides/NetLookup.h"

#include <cmath>
#include <numbers>

namespace {

bool padHolds(const Pad &pad, QPointF p)
{
    // Half a pixel more all round: a pad's outline runs through its edge pixels.
    constexpr double margin = 0.5;
    const double a = pad.angleDegrees * std::numbers::pi / 180;
    const QPointF d = p - pad.centre;
    const double along = d.x() * std::cos(a) + d.y() * std::sin(a);
    const double across = -d.x() * std::sin(a) + d.y() * std::cos(a);
    if (pad.shape == PadShape::Round)
        return std::hypot(along, across) <= pad.width / 2 + margin;
    return std::abs(along) <= pad.width / 2 + margin && std::abs(across) <= pad.height / 2 + margin;
}

std::int32_t netOfPads(const std::vector<Pad> &pads, const std::vector<std::int32_t> &nets,
                       QPointF p, bool drilledOnly)
{
    for (std::size_t i = 0; i < pads.size() && i < nets.size(); ++i)
        if (nets[i] > 0 && (!drilledOnly || pads[i].drill > 0) && padHolds(pads[i], p))
            return nets[i];
    return 0;
}

void addRunsOfNet(const SideAreas &areas, const std::vector<std::int32_t> &areaNets,
                  std::int32_t net, std::vector<QRect> &runs)
{
    areas.forEachRun([&](std::int32_t row, const PixelRun &run, std::uint32_t area) {
        if (areaNets[area] == net)
            runs.emplace_back(run.first, row, run.end - run.first, 1);
    });
}

} // namespace

std::int32_t netAt(const TwoSidedBoard &board, QPointF p, BoardSide side)
{
    std::int32_t net = 0;
    if (side != BoardSide::Bottom)
        net = netOfPads(board.top.pads, board.topPadNets, p, false);
    if (net == 0 && side != BoardSide::Top)
        net = netOfPads(board.bottom.pads, board.bottomPadNets, p, false);
    // The top's through-hole pads stand for the bottom's too.
    if (net == 0 && side == BoardSide::Bottom)
        net = netOfPads(board.top.pads, board.topPadNets, p, true);
    if (net == 0 && side != BoardSide::Bottom)
        net = board.topNetAt(p);
    if (net == 0 && side != BoardSide::Top)
        net = board.bottomNetAt(p);
    return net;
}

NetCopper copperOfNet(const TwoSidedBoard &board, std::int32_t net)
{
    NetCopper copper;
    copper.net = net;
    if (net <= 0)
        return copper;
    addRunsOfNet(board.topAreas, board.topAreaNets, net, copper.top);
    addRunsOfNet(board.bottomAreas, board.bottomAreaNets, net, copper.bottom);
    const SideTransform &t = board.transform;
    const double c = t.scale * std::cos(t.radians()), s = t.scale * std::sin(t.radians());
    copper.bottomToTop = QTransform(c, s, -s, c, t.dx, t.dy);
    return copper;
}
