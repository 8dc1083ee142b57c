#pragma once

#include "colour/PickedColour.h"
#include "colour/TraceColour.h"

#include <QList>
#include <cstdint>

// What decides which pixels are copper: the colours picked as copper, in list order, the
// colours picked as not copper (see ColourMatcher), and the specks left out (see RowMatcher).
struct CopperPicks
{
    QList<PickedColour> colours;
    QList<TraceColour> background;
    std::int64_t despecklePixels = 0;

    friend bool operator==(const CopperPicks &, const CopperPicks &) = default;
};
