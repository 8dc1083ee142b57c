#pragma once

#include "colour/PickedColour.h"
#include "colour/TraceColour.h"

#include <QList>

// What decides which pixels are copper: the colours picked as copper, in list order, and the
// colours picked as not copper (see ColourMatcher).
struct CopperPicks
{
    QList<PickedColour> colours;
    QList<TraceColour> background;

    friend bool operator==(const CopperPicks &, const CopperPicks &) = default;
};
