#include "colour/CieLab.h"

#include <array>
#include <cmath>

namespace {

// sRGB channel value to linear light.
const std::array<double, 256> &linearTable()
{
    static const std::array<double, 256> table = [] {
        std::array<double, 256> values{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            values[std::size_t(i)] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return values;
    }();
    return table;
}

double labCurve(double t)
{
    constexpr double delta = 6.0 / 29.0;
    return t > delta * delta * delta ? std::cbrt(t) : t / (3 * delta * delta) + 4.0 / 29.0;
}

} // namespace

Lab labOf(TraceColour colour)
{
    const auto &linear = linearTable();
    const double r = linear[std::size_t(redOf(colour))];
    const double g = linear[std::size_t(greenOf(colour))];
    const double b = linear[std::size_t(blueOf(colour))];
    // sRGB primaries to XYZ, each divided by the D65 white point's value.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    const double fx = labCurve(x), fy = labCurve(y), fz = labCurve(z);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double deltaE76(const Lab &one, const Lab &other)
{
    const double dL = one.L - other.L, da = one.a - other.a, db = one.b - other.b;
    return std::sqrt(dL * dL + da * da + db * db);
}
