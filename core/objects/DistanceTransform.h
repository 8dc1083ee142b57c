#pragma once

#include <cstdint>

// Distances between pixel centres in quarter pixels, clamped at 255 (63.75 pixels).
constexpr int quartersPerPixel = 4;
constexpr std::uint8_t farQuarters = 255;

// Exact Euclidean distance transform of a byte plane of width x height, row after row, in place.
// On entry 0 marks a feature pixel and anything else a pixel to measure; on exit each pixel holds
// the distance from its centre to the nearest feature pixel's centre in quarter pixels, rounded,
// for distances below `reach` pixels (at most 63); farther pixels hold farQuarters. Features
// hold 0. With outsideIsFeature the pixels around the plane count as features too. Two passes,
// the second the lower envelope of parabolas over each row's stretches between features, split
// over `threads`.
void distanceTransform(std::uint8_t *plane, int width, int height, bool outsideIsFeature, int reach,
                       int threads);
