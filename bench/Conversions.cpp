#include "Conversions.h"

#include "ConversionRun.h"
#include "IoFloor.h"
#include "OstrelError.h"
#include "RowScanner.h"
#include "TrackGeometry.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <string>

namespace {

constexpr std::int32_t resolution = 600;
const std::string_view width = "2";
const std::string_view layer = "1";

} // namespace

ConversionResult convertSingleThreaded(const QImage &picture, const QList<TraceColour> &colours,
                                       OutputFormat format, const QString &path, std::string &out)
{
    ConversionResult result;
    const float c = milsPerPixel(resolution);
    const float e = milsPerPixel(resolution);
    const int lastRow = picture.height() - 1;
    std::int32_t lineId = 1;
    out.clear();
    out += TrackFormat::header(format).toStdString();
    for (const TraceColour colour : colours) {
        for (int r = 0; r <= lastRow; ++r) {
            const std::int64_t y = toMils(lastRow - r, e);
            scanRow(picture.constScanLine(r), picture.width(), colour, [&](int a, int i) {
                const std::int64_t x1 = toMils(a, c);
                const std::int64_t x2 = toMils(i, c);
                if (format == OutputFormat::Pcb)
                    TrackFormat::appendPcbRecord(out, x1, y, x2, y, width, layer);
                else
                    TrackFormat::appendAscRecord(out, lineId++, x1, y, x2, y, width, layer);
                ++result.segments;
            });
        }
    }
    out += TrackFormat::trailer(format).toStdString();
    result.bytes = qint64(out.size());
    result.error = IoFloor::writeWhole(path, out);
    return result;
}

ConversionResult convertThreaded(const QImage &picture, const QList<TraceColour> &colours,
                                 OutputFormat format, const QString &path)
{
    RunRequest request;
    request.picture = picture;
    request.colours = colours;
    request.xres = request.yres = QString::number(resolution);
    request.width = QString::fromLatin1(width.data(), qsizetype(width.size()));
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
