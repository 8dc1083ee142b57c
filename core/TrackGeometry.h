#pragma once

#include <cstdint>

// Mils per pixel for a resolution in dpi, held in single precision as the output depends on it.
float milsPerPixel(std::int32_t dotsPerInch);

// Pixel index times the scale, formed exactly and rounded to nearest, halves to even.
std::int64_t toMils(std::int64_t pixel, float milsPerPixel);
