#include "formats/MetricGrid.h"

#include "OstrelError.h"

#include <cmath>

namespace {

constexpr std::int32_t finestDotsPerInch = 25'400'000; // a pixel of one nanometre

} // namespace

MetricGrid::MetricGrid(const OutputSettings &settings, YAxis yAxis, std::int64_t largestNanometres,
                       const QString &formatName)
    : m_xres(settings.xres), m_yres(settings.yres), m_height(settings.pictureHeight), m_yAxis(yAxis)
{
    if (m_xres > finestDotsPerInch || m_yres > finestDotsPerInch)
        throw OstrelError(QStringLiteral("A %1 file places corners on a grid of 1 nm: give "
                                         "resolutions up to %2 dpi.")
                              .arg(formatName)
                              .arg(finestDotsPerInch));
    if (x(settings.pictureWidth) > largestNanometres ||
        toNanometres(settings.pictureHeight, m_yres) > largestNanometres)
        throw OstrelError(
            QStringLiteral("The picture is %1 x %2 mm at these resolutions; a %3 "
                           "file holds at most %4 mm each way.")
                .arg(double(x(settings.pictureWidth)) / 1e6, 0, 'f', 1)
                .arg(double(toNanometres(settings.pictureHeight, m_yres)) / 1e6, 0, 'f', 1)
                .arg(formatName)
                .arg(double(largestNanometres) / 1e6, 0, 'f', 1));
}

std::int64_t nanometresAt(double pixels, std::int32_t dotsPerInch)
{
    // Whole pixels in integers, as toNanometres does; only the fraction, less than a pixel, goes
    // through floating point, where it is far finer than a nanometre.
    const double whole = std::floor(pixels);
    const double fraction = pixels - whole;
    const std::int64_t scaled = std::int64_t(whole) * 25'400'000;
    std::int64_t quotient = scaled / dotsPerInch;
    std::int64_t remainder = scaled % dotsPerInch;
    if (remainder < 0) {
        remainder += dotsPerInch;
        --quotient;
    }
    const double rest = (double(remainder) + fraction * 25'400'000) / dotsPerInch;
    return quotient + std::int64_t(std::floor(rest + 0.5));
}

void writeMillimetres(RecordWriter &record, std::int64_t nanometres)
{
    if (nanometres < 0) {
        record.text("-");
        nanometres = -nanometres;
    }
    record.number(nanometres / 1'000'000);
    std::int32_t fraction = std::int32_t(nanometres % 1'000'000);
    if (fraction == 0)
        return;
    int digits = 6;
    while (fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    record.text(".");
    record.zeroPadded(std::uint32_t(fraction), digits);
}
