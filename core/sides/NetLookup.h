#pragma once

#include "sides/TwoSidedBoard.h"

#include <QRect>
#include <QTransform>
#include <vector>

enum class BoardSide
{
    Top,
    Bottom,
    Both,
};

// The net of the pad or via under a point of the top picture among the pads of `side` (a
// through-hole pad or via is on both); 0 where no pad with a net lies.
std::int32_t netOfPadAt(const TwoSidedBoard &board, QPointF p, BoardSide side);

// The copper of one net on both sides, as runs one pixel high: the top's in the top picture, the
// bottom's in the mirrored bottom picture, which `bottomToTop` lays onto the top.
struct NetCopper
{
    std::int32_t net = 0;
    std::vector<QRect> top;
    std::vector<QRect> bottom;
    QTransform bottomToTop;
};
NetCopper copperOfNet(const TwoSidedBoard &board, std::int32_t net);
