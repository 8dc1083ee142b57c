#pragma once

#include <cstdint>
#include <optional>

// The resolution a scan has when neither the user nor its file says otherwise, in dots per inch.
constexpr std::int32_t defaultDotsPerInch = 600;

// The resolution a picture file states, in dots per inch.
struct PictureResolution
{
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const PictureResolution &, const PictureResolution &) = default;
};

// Converts densities in dots per some unit to whole dots per inch; `unitsPerInch` is the length
// of an inch in that unit (0.0254 for metres). None when either density rounds to less than one
// dot per inch or beyond what a resolution holds, or is not a number.
std::optional<PictureResolution> resolutionFromDensity(double dotsPerUnitX, double dotsPerUnitY,
                                                       double unitsPerInch);
