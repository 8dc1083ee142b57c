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

// The net of what lies under a point of the top picture on `side`: a pad or via first (a
// through-hole pad or via is on both sides), else the copper, track or pour, within a pixel or
// two; 0 where nothing with a net lies.
std::int32_t netAt(const TwoSidedBoard &board, QPointF p, BoardSide side);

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
