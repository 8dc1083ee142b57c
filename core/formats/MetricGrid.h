#pragma once

#include "formats/RecordWriter.h"
#include "formats/ShapeWriter.h"

#include <QString>

// Pixels to whole nanometres, round(pixels * 25.4e6 / dpi) with halves rounded up, in integer
// arithmetic: 6 decimals of a millimetre are exactly this grid. `pixels` is never negative.
constexpr std::int64_t toNanometres(std::int64_t pixels, std::int32_t dotsPerInch)
{
    return (pixels * 50'800'000 + dotsPerInch) / (2 * std::int64_t(dotsPerInch));
}

// A position or length in pixels, any fraction, to nanometres: the same rounding as toNanometres,
// so whole pixels land exactly where the shapes' grid lines do. Negative positions round as the
// line through them would.
std::int64_t nanometresAt(double pixels, std::int32_t dotsPerInch);

// Picture pixels to the nanometres of the metric formats. Every coordinate goes through the same
// function of its grid line, so corners that shapes share stay shared.
class MetricGrid
{
public:
    enum class YAxis
    {
        Up,   // y from the picture's bottom edge (Gerber)
        Down, // y from the picture's top edge (KiCad)
    };

    // Throws OstrelError when a pixel is smaller than a nanometre (shapes could collapse) or the
    // picture reaches past `largestNanometres`, the most the format named `formatName` holds.
    MetricGrid(const OutputSettings &settings, YAxis yAxis, std::int64_t largestNanometres,
               const QString &formatName);

    std::int64_t x(std::int32_t gridX) const { return toNanometres(gridX, m_xres); }
    std::int64_t y(std::int32_t gridY) const
    {
        return toNanometres(m_yAxis == YAxis::Up ? m_height - gridY : gridY, m_yres);
    }

    // Objects: positions and lengths anywhere between the grid lines. Lengths are measured
    // along x; objects are recognised only in square pixels.
    std::int64_t xAt(double x) const { return nanometresAt(x, m_xres); }
    std::int64_t yAt(double y) const
    {
        return nanometresAt(m_yAxis == YAxis::Up ? m_height - y : y, m_yres);
    }
    std::int64_t length(double pixels) const { return nanometresAt(pixels, m_xres); }

private:
    std::int32_t m_xres;
    std::int32_t m_yres;
    std::int32_t m_height;
    YAxis m_yAxis;
};

// Nanometres as millimetres with up to six decimals and no trailing zeros: "12.7", "0.000001",
// "3", "-0.5".
void writeMillimetres(RecordWriter &record, std::int64_t nanometres);
