#include "formats/TrackGeometry.h"

#include <cmath>

float milsPerPixel(std::int32_t dotsPerInch)
{
    // The quotient is formed in double and rounded once to single precision.
    return float(1000.0 / double(dotsPerInch));
}
