#pragma once

#include "colour/PickedColour.h"

#include <QImage>
#include <QList>
#include <atomic>
#include <cstdint>

struct TwoSidedBoard;

// The two pictures and the colours of each as the window holds them: what a board of both sides
// is made from, for the views and for a conversion alike.
struct TwoSidedInputs
{
    QImage top;    // Format_BGR888, as the window shows it
    QImage bottom; // as scanned, seen from below
    QList<PickedColour> topColours;
    QList<PickedColour> bottomColours; // the top's when the bottom has none of its own
    QList<TraceColour> topBackground;  // colours that are not copper
    QList<TraceColour> bottomBackground;
    std::int32_t topDotsPerInch = 0; // 0 when there is none to recognise at
    std::int32_t bottomDotsPerInch = 0;

    bool operator==(const TwoSidedInputs &other) const;
};

// The board of both sides, as a conversion builds it; ends early, unfinished, once `cancelled`
// is set. Throws OstrelError when the sides cannot be aligned.
TwoSidedBoard buildBoardOfSides(const TwoSidedInputs &inputs, const std::atomic<bool> &cancelled);
