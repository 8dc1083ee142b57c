#pragma once

#include "shapes/CopperRows.h"

#include <cstdint>

// Distances between pixel centres in quarter pixels, clamped at 255 (63.75 pixels).
constexpr int quartersPerPixel = 4;
constexpr std::uint8_t farQuarters = 255;

// Exact Euclidean distance transform of the copper into a zeroed byte plane of its size, row
// after row: each copper pixel gets the distance from its centre to the nearest non-copper
// pixel's centre (the pixels around the picture count as non-copper) in quarter pixels, rounded,
// for distances below `reach` pixels (at most 63); deeper pixels get farQuarters. Only copper
// pixels and their neighbours above and below are touched, so the work follows the copper, not
// the picture's size. Two passes split over `threads`: along the columns, then along the rows,
// each pixel taking the nearest of the column distances within the reach.
void distanceTransform(const CopperRows &copper, std::uint8_t *plane, int reach, int threads);
