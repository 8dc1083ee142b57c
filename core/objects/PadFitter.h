#pragma once

#include "objects/BoardObjects.h"
#include "objects/DepthMap.h"

#include <optional>

// A pad shape fitted to the copper around a point from rays cast in every direction: each ray
// stops where it leaves the copper (after crossing the drill hole when the point lies in one).
// Round, rectangular and oblong pads lying along x or y are tried; the one that explains the
// most rays wins. Rays that run off along a track or into a pour explain nothing and are ignored.
struct PadFit
{
    Pad pad;
    double explained = 0; // share of the rays that end on the fitted outline
};

std::optional<PadFit> fitPad(const DepthMap &copper, QPointF start, double maxRadius,
                             bool startsInHole, const RecognitionSettings &settings);
