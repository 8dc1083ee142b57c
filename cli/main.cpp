/*
 * Runs the command line converter from arguments to exit status. main() is the last barrier for
 * exceptions around convert(), which parses the options and then takes one of four ways: help or
 * version, the two-sided conversion, a colour listing, or a one-sided ConversionRun. The last is
 * asynchronous: its signals are connected first, start() takes the request, and the event loop
 * runs until completed() quits it. Help and listings go to stdout, messages and progress to
 * stderr.
 */
#include "ColourSources.h"
#include "ConvertOptions.h"
#include "ErrorMessage.h"
#include "ExitCode.h"
#include "OstrelError.h"
#include "OstrelVersion.h"
#include "TwoSidedConversion.h"
#include "colour/RowMatcher.h"
#include "picture/PictureLoader.h"
#include "picture/PictureMirror.h"
#include "run/ConversionRun.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

const QString programName = QStringLiteral("ostrel-convert: ");

// Write errors are not reported from here; callers that must know look at the stream afterwards.
void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

// Two hexadecimal digits per channel, padded with zeros: 181, 182 and 5 give "#B5B605".
QString rgbHex(TraceColour colour)
{
    return QStringLiteral("#%1%2%3")
        .arg(redOf(colour), 2, 16, QLatin1Char('0'))
        .arg(greenOf(colour), 2, 16, QLatin1Char('0'))
        .arg(blueOf(colour), 2, 16, QLatin1Char('0'))
        .toUpper();
}

void listColours(const QImage &picture)
{
    std::unordered_map<TraceColour, qint64> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[colourAt(picture, x, y)];
    std::vector<std::pair<TraceColour, qint64>> sorted(counts.begin(), counts.end());
    // Most frequent colour first, and equal counts by colour value. As each colour occurs once,
    // the order is complete and does not depend on how the hash map stores its entries.
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    for (const auto &[colour, pixels] : sorted)
        std::printf("%d #%02X%02X%02X %lld\n", colour, redOf(colour), greenOf(colour),
                    blueOf(colour), static_cast<long long>(pixels));
}

// Pixels of the picture that each colour matches with its tolerance, each colour on its own.
void listNear(const QImage &picture, const QList<PickedColour> &near)
{
    for (const PickedColour &colour : near) {
        const ColourMatcher matcher({colour});
        RowMatcher rows(picture, matcher);
        qint64 pixels = 0;
        // The end of a run is exclusive: a run from 10 to 25 adds 15 pixels.
        for (int y = 0; y < picture.height(); ++y)
            rows.forEachRun(
                y, [&pixels](int first, int end, std::uint32_t) { pixels += end - first; });
        print(stdout, QStringLiteral("%1 %2~%3 %4\n")
                          .arg(colour.colour)
                          .arg(rgbHex(colour.colour), toleranceText(colour.tolerance))
                          .arg(pixels));
    }
}

// Throws OstrelError when the line numbers from firstId on would pass the largest one.
void checkLineNumbersFit(const ConvertOptions &options, const QImage &picture,
                         const QList<PickedColour> &colours, const QList<TraceColour> &background)
{
    // Both ends count, hence the plus one: from 2147483000 up to 2147483647 there is room for 648
    // numbers.
    const qint64 room = qint64(std::numeric_limits<qint32>::max()) - options.firstId + 1;
    if (qint64(picture.width()) * picture.height() <= room)
        return; // not even a track per pixel could pass it
    // The costly pass over the picture is needed only for huge pictures or high first numbers. It
    // counts one track per run, with the same colours, background and despeckle limit that the
    // request gets.
    const ColourMatcher matcher(colours, background);
    RowMatcher rows(picture, matcher, options.despecklePixels);
    qint64 tracks = 0;
    for (int y = 0; y < picture.height(); ++y)
        rows.forEachRun(y, [&tracks](int, int, std::uint32_t) { ++tracks; });
    if (tracks > room)
        throw OstrelError(QStringLiteral("The %1 line items from number %2 on would pass "
                                         "2147483647: give a lower --first-id.")
                              .arg(tracks)
                              .arg(options.firstId));
}

// The conversion; any exception that leaves it has unwound the run, which then discarded its
// unfinished file.
int convert(int argc, char *argv[])
{
    // GLib aborts the process when memory runs out; Qt's own event loop lets it fail cleanly.
    qputenv("QT_NO_GLIB", "1");
    // Qt chooses its event dispatcher when this object is made, so the variable has to be set by
    // now.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ostrel-convert"));
    QCoreApplication::setApplicationVersion(QLatin1String(ostrelVersion));

    QString help;
    ConvertOptions options;
    try {
        options = ConvertOptions::parse(QCoreApplication::arguments(), &help);
    } catch (const OstrelError &error) {
        print(stderr, programName + error.message() +
                          QStringLiteral("\nostrel-convert --help tells how to call it.\n"));
        return BadArguments;
    }
    if (options.help || options.version) {
        print(stdout,
              options.help
                  ? help
                  : QStringLiteral("ostrel-convert %1\n").arg(QLatin1String(ostrelVersion)));
        // Output is buffered, so a full disk may show only at the flush; ferror() catches a write
        // that failed earlier.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? Done : Failed;
    }

    // Taken before any picture is loaded, since the two-sided way loads both by itself. --quiet
    // silences its notes but not its errors.
    if (!options.bottomPath.isEmpty())
        return convertTwoSides(
            options,
            [&options](const QString &line) {
                if (!options.quiet)
                    print(stderr, programName + line + '\n');
            },
            [](const QString &error) { print(stderr, programName + error + '\n'); });

    QImage picture;
    std::optional<PictureResolution> stated;
    try {
        LoadedPicture loaded = loadPictureFile(options.picturePath);
        picture = std::move(loaded.picture);
        stated = loaded.resolution;
    } catch (const OstrelError &error) {
        print(stderr,
              programName + options.picturePath + QStringLiteral(": ") + error.message() + '\n');
        return Failed;
    }
    // Mirroring comes before the colours are looked up, so pixel positions in the options refer to
    // the mirrored picture.
    for (const auto mirror : options.mirrors) {
        if (mirror == ConvertOptions::Mirror::Horizontal)
            mirrorHorizontally(picture);
        else
            mirrorVertically(picture);
    }
    if (options.listColours) {
        if (options.near.isEmpty())
            listColours(picture);
        else
            listNear(picture, options.near);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            print(stderr, programName + QStringLiteral("Cannot write the list: %1\n")
                                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return Failed;
        }
        return Done;
    }

    RunRequest request;
    try {
        request.colours = resolveColours(options.colours, options.tolerance, picture);
        request.background = resolveBackground(options.background, picture);
        // Tracks can be counted before; other shapes are numbered as they come, and the run
        // fails at the first number past the largest.
        if (options.format->numbersRecords &&
            options.shapes.value_or(options.format->shapes.first()) == ShapeKind::Tracks)
            checkLineNumbersFit(options, picture, request.colours, request.background);
    } catch (const OstrelError &error) {
        // Colours that do not resolve and line numbers that do not fit are put right on the
        // command line, hence the status for bad arguments.
        print(stderr, programName + error.message() + '\n');
        return BadArguments;
    }
    request.picture = picture;
    // Resolutions not given take the picture's own, when it states one.
    request.xres = options.xres.value_or(stated ? stated->x : defaultDotsPerInch);
    request.yres = options.yres.value_or(stated ? stated->y : defaultDotsPerInch);
    // Said only when a figure really came from the file. With -x 600 and a file stating 300 x 300
    // it reads "600 x 300 dpi, as scan.png states where not given".
    if (stated && (!options.xres || !options.yres) && !options.quiet)
        print(stderr, programName + QStringLiteral("%1 x %2 dpi, as %3 states%4\n")
                                        .arg(QString::number(request.xres),
                                             QString::number(request.yres), options.picturePath,
                                             options.xres || options.yres
                                                 ? QStringLiteral(" where not given")
                                                 : QString()));
    request.width = options.width;
    request.layerIndex = options.layerIndex;
    request.format = options.format;
    request.shapes = options.shapes;
    request.despecklePixels = options.despecklePixels;
    request.smoothOutlines = options.smoothOutlines;
    request.outputPath = options.outputPath;
    request.picturePath = options.picturePath;

    ConversionRun run;
    // The run keeps the last number used, not the next one, so a first number of 1 is set as 0.
    // start() reads it, so this must come before.
    run.setId(options.firstId - 1);
    // Progress redraws its line with carriage returns, which suits a terminal but would litter a
    // log file.
    const bool showProgress = !options.quiet && isatty(STDERR_FILENO);
    int shownPercent = -1;
    if (showProgress) {
        QObject::connect(&run, &ConversionRun::progressChanged, [&](qint64 position) {
            // The lower bound of 1 avoids a division by zero. Position 320 of 1000 rows gives 32;
            // signals that leave the whole percentage unchanged print nothing.
            const qint64 maximum = std::max<qint64>(run.progressMaximum(), 1);
            const int percent = int(position * 100 / maximum);
            if (percent != shownPercent) {
                shownPercent = percent;
                std::fprintf(stderr, "\rostrel-convert: %3d%%", percent);
            }
        });
    }
    QString runError;
    // The error is kept until the loop has ended and the progress line is closed. An empty one
    // means success.
    QObject::connect(&run, &ConversionRun::completed, [&](const QString &error) {
        runError = error;
        QCoreApplication::quit();
    });
    try {
        run.start(request);
        // The scanners hold the picture while they need it; the shapes may then use its memory.
        request.picture = picture = QImage();
    } catch (...) {
        print(stderr, programName + errorMessage(std::current_exception()) + '\n');
        return Failed;
    }
    // The workers' hand-overs to this thread are delivered by this loop; without it the run would
    // never end.
    QCoreApplication::exec();
    if (showProgress)
        std::fputc('\n', stderr);
    if (!runError.isEmpty()) {
        print(stderr, programName + runError + '\n');
        return Failed;
    }
    if (!options.quiet)
        print(stderr, programName + QStringLiteral("wrote %1 %2 to %3\n")
                                        .arg(run.shapeCount())
                                        .arg(shapeKindName(run.shapeKind()), options.outputPath));
    return Done;
}

} // namespace

int main(int argc, char *argv[])
{
    try {
        return convert(argc, argv);
    } catch (...) {
        const QString message = errorMessage(std::current_exception());
        // Putting the message together allocates memory and may fail in turn; the fallback is a
        // plain literal that needs none.
        try {
            print(stderr, programName + message + '\n');
        } catch (...) {
            std::fputs("ostrel-convert: Out of memory.\n", stderr);
        }
        return Failed;
    }
}
