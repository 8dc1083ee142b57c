#pragma once

#include "objects/BoardObjects.h"
#include "objects/DepthMap.h"

#include <optional>
#include <vector>

// Pad sizes in pixels, from the settings at their resolution.
struct PadLimits
{
    double minPad;
    double minRowPad; // smaller than minPad: only in a row
    double maxPad;
    double minDrill;
    double maxDrill;
    double maxVia;
    const RecognitionSettings &settings; // the fitting's shares and margins

    explicit PadLimits(const RecognitionSettings &settings);
};

// Pads around round holes in the copper: each hole of a drill's size and roundness that lies in
// a pad-shaped ring of copper gives a pad with that drill (a via when small and round). The fits
// are shared among `threads`.
std::vector<Pad> findDrilledPads(const CopperRows &copper, const DepthMap &depth,
                                 const PadLimits &limits, int threads);

// A pad without a hole around `start` (which lies in it), when the copper there is pad-shaped,
// within the limits, and clearly wider than the track (of `trackWidth`, 0 for none) leading in.
std::optional<Pad> findSurfacePad(const DepthMap &depth, QPointF start, double trackWidth,
                                  const PadLimits &limits);

// Whether a surface pad is too small or too long to stand alone: it must be one of a row.
bool needsRow(const Pad &pad, const PadLimits &limits);

// Whether the pad's copper is really there: nearly all pixels of its outline less a pixel all
// round (and its drill plus a pixel) are copper.
bool padIsSolid(const Pad &pad, const DepthMap &depth, const RecognitionSettings &settings);

// Where p lies from the pad's centre in the pad's own frame, turned with it.
QPointF offsetInPad(const Pad &pad, QPointF p);

// How far p lies outside the pad's outline (negative inside).
double distanceOutside(const Pad &pad, QPointF p);

// Whether p lies in the pad's outline grown by `grow` on every side (the drill not counted).
bool padContains(const Pad &pad, QPointF p, double grow);
