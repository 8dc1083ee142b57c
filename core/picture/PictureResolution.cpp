#include "picture/PictureResolution.h"

#include <cmath>
#include <limits>

namespace {

std::optional<std::int32_t> wholeDotsPerInch(double dotsPerUnit, double unitsPerInch)
{
    const double dotsPerInch = dotsPerUnit * unitsPerInch;
    // Written so that NaN fails both tests.
    if (!(dotsPerInch >= 0.5 && dotsPerInch < std::numeric_limits<std::int32_t>::max() + 0.5))
        return std::nullopt;
    return std::int32_t(std::lround(dotsPerInch));
}

} // namespace

std::optional<PictureResolution> resolutionFromDensity(double dotsPerUnitX, double dotsPerUnitY,
                                                       double unitsPerInch)
{
    const auto x = wholeDotsPerInch(dotsPerUnitX, unitsPerInch);
    const auto y = wholeDotsPerInch(dotsPerUnitY, unitsPerInch);
    if (!x || !y)
        return std::nullopt;
    return PictureResolution{*x, *y};
}
