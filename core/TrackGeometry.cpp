#include "TrackGeometry.h"

#include <cmath>

float milsPerPixel(std::int32_t dotsPerInch)
{
    // The quotient is formed in double and rounded once to single precision.
    return float(1000.0 / double(dotsPerInch));
}

std::int64_t toMils(std::int64_t pixel, float milsPerPixel)
{
    // float times an integer below 2^29 is exact in double; rint rounds halves to even.
    return std::int64_t(std::rint(double(milsPerPixel) * double(pixel)));
}
