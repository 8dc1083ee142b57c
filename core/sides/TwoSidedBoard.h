#pragma once

#include "objects/BoardObjects.h"
#include "shapes/CopperRows.h"
#include "sides/HoleAlignment.h"
#include "sides/SideAreas.h"
#include "sides/SideTransform.h"

#include <atomic>
#include <optional>

// The copper of one side as its picture shows it; the bottom's already mirrored left to right,
// so that it reads as seen from the top.
struct SideCopper
{
    CopperRows copper;
    double dotsPerInch = defaultDotsPerInch;
};

struct TwoSidedSettings
{
    std::optional<SideTransform> transform; // given by hand: the holes are not aligned
    double maxTurnDegrees = 10;
    int threads = 2;
    // Checked between the steps: once set, the board ends early, unfinished, for a caller that
    // no longer wants it.
    const std::atomic<bool> *cancelled = nullptr;
};

// A two-layer board in the top picture's frame.
struct TwoSidedBoard
{
    std::int32_t width = 0; // the top picture's
    std::int32_t height = 0;
    BoardObjects top;
    // The bottom's objects laid onto the top. Its drilled pads that the top holds too are left
    // out: the top's pad stands for both.
    BoardObjects bottom;
    SideTransform transform;
    std::optional<HoleAlignment> alignment; // how the holes fit; nullopt when given by hand

    // Nets N1 .. N<netCount>: the copper joined on each side, through the holes from side to
    // side, and through pours, wherever it joins two pads or more. 0 is no net.
    std::int32_t netCount = 0;
    std::vector<std::int32_t> topPadNets; // by the index of the pad, the track
    std::vector<std::int32_t> topTrackNets;
    std::vector<std::int32_t> bottomPadNets;
    std::vector<std::int32_t> bottomTrackNets;
    // The net of the copper under a pixel of the top picture, on each side.
    std::int32_t topNetAt(QPointF p) const;
    std::int32_t bottomNetAt(QPointF p) const;

    SideAreas topAreas;
    SideAreas bottomAreas; // in the mirrored bottom picture
    std::vector<std::int32_t> topAreaNets;
    std::vector<std::int32_t> bottomAreaNets;
};

// Recognises the objects of both sides, aligns the bottom onto the top by their holes (unless the
// transform is given) and lays the bottom's objects onto the top. Throws OstrelError when the
// sides cannot be aligned.
TwoSidedBoard buildTwoSidedBoard(SideCopper top, SideCopper bottom,
                                 const TwoSidedSettings &settings);

// The centres of the pads and vias with a drill.
std::vector<QPointF> holeCentres(const std::vector<Pad> &pads);

// The reach within which two hole centres, one from each side, are the same hole.
double holeMatchPixels(double dotsPerInch);
