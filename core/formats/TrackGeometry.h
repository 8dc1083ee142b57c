#pragma once

#include <cmath>
#include <cstdint>

// Mils per pixel for a resolution in dpi, held in single precision as the output depends on it.
float milsPerPixel(std::int32_t dotsPerInch);

// Pixel index times the scale, formed exactly and rounded to nearest, halves to even.
// Inline: the scanner calls it twice for every segment.
inline std::int64_t toMils(std::int64_t pixel, float milsPerPixel)
{
    // float times an integer below 2^29 is exact in double; rint rounds halves to even.
    return std::int64_t(std::rint(double(milsPerPixel) * double(pixel)));
}
