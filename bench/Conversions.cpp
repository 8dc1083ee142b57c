#include "Conversions.h"

#include "IoFloor.h"
#include "OstrelError.h"
#include "colour/RowMatcher.h"
#include "run/ConversionRun.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t resolution = 600;
const std::string width = "2";

QList<PickedColour> exactly(const QList<TraceColour> &colours)
{
    QList<PickedColour> picked;
    for (const TraceColour colour : colours)
        picked.append({colour, 0});
    return picked;
}

} // namespace

ConversionResult convertSingleThreaded(const QImage &picture, const QList<TraceColour> &colours,
                                       const OutputFormat *format, const QString &path,
                                       std::string &out)
{
    ConversionResult result;
    OutputSettings settings;
    settings.pictureWidth = picture.width();
    settings.pictureHeight = picture.height();
    settings.xres = settings.yres = resolution;
    settings.widthText = width;
    settings.layer = 1;
    const auto writer = format->createWriter(settings);
    const ColourMatcher matcher(exactly(colours));
    RowMatcher rows(picture, matcher);
    out.clear();
    writer->header(out);
    for (int r = 0; r < picture.height(); ++r) {
        rows.forEachRun(r, [&](int first, int end, std::uint32_t item) {
            writer->track(out, {r, first, end, item});
            ++result.segments;
        });
    }
    writer->trailer(out);
    result.bytes = qint64(out.size());
    result.error = IoFloor::writeWhole(path, out);
    return result;
}

ConversionResult convertThreaded(const QImage &picture, const QList<TraceColour> &colours,
                                 const OutputFormat *format, const QString &path,
                                 const QList<TraceColour> &background)
{
    RunRequest request;
    request.picture = picture;
    request.colours = exactly(colours);
    request.background = background;
    request.xres = request.yres = resolution;
    request.width = QString::fromStdString(width);
    request.layerIndex = 0;
    request.format = format;
    request.outputPath = path;

    ConversionResult result;
    ConversionRun run;
    QEventLoop loop;
    QObject::connect(&run, &ConversionRun::completed, &loop, [&](const QString &error) {
        result.error = error;
        loop.quit();
    });
    try {
        if (run.start(request))
            loop.exec();
    } catch (const OstrelError &error) {
        result.error = error.message();
    }
    // Let finished workers be deleted before the next run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    result.bytes = QFileInfo(path).size();
    return result;
}
