#pragma once

#include "objects/BoardObjects.h"
#include "sides/SideTransform.h"

#include <QPointF>
#include <vector>

// A round piece of bare board that a side's copper closes in all round.
struct CopperHole
{
    QPointF centre;
    double diameter = 0;
};

// The holes in the copper of a drill's size (by the recognition's limits) and about round.
std::vector<CopperHole> holesInCopper(const CopperRows &copper,
                                      const RecognitionSettings &settings);

// Pads for the holes through both sides that the recognition of neither side made a pad of: a
// hole in the top's copper with a hole of about its size at its place in the bottom's (mirrored,
// laid on by `transform`), where no drilled pad was found within `reach` and no pad found covers
// it (`found`: the pads of both sides, in the top's frame), and the top's copper rings it. Each
// is as wide as that ring.
std::vector<Pad> padsOfUnfoundHoles(const CopperRows &top, const CopperRows &bottom,
                                    const SideTransform &transform, const std::vector<Pad> &found,
                                    const RecognitionSettings &topSettings,
                                    const RecognitionSettings &bottomSettings, double reach);
