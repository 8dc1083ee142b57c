#include "TwoSidedConversion.h"

#include "ColourSources.h"
#include "ExitCode.h"
#include "OstrelError.h"
#include "picture/PictureLoader.h"
#include "picture/PictureMirror.h"
#include "run/RunInputs.h"
#include "sides/TwoSidedFiles.h"

#include <QThread>
#include <future>

namespace {

// A failure with the exit status it calls for.
struct SideFailure
{
    QString message;
    int exitCode;
};

struct ScannedSide
{
    SideCopper copper;
    std::int32_t dotsPerInch = defaultDotsPerInch;
};

// Loads one side, finds its copper and lets the picture go. The bottom's picks are read from
// the scan as it is; its copper is then mirrored to read as seen from the top.
ScannedSide scanSide(const ConvertOptions &options, const QString &path, bool bottom)
{
    LoadedPicture loaded;
    try {
        loaded = loadPictureFile(path);
    } catch (const OstrelError &error) {
        throw SideFailure{path + QStringLiteral(": ") + error.message(), Failed};
    }
    QImage &picture = loaded.picture;
    if (!bottom)
        for (const auto mirror : options.mirrors) {
            if (mirror == ConvertOptions::Mirror::Horizontal)
                mirrorHorizontally(picture);
            else
                mirrorVertically(picture);
        }
    QList<PickedColour> colours;
    QList<TraceColour> background;
    try {
        const QImage &colourPicture = picture;
        colours = resolveColours(bottom && !options.bottomColours.isEmpty() ? options.bottomColours
                                                                            : options.colours,
                                 options.tolerance, colourPicture);
        background = resolveBackground(options.background, colourPicture);
    } catch (const OstrelError &error) {
        throw SideFailure{(bottom ? QStringLiteral("bottom: ") : QString()) + error.message(),
                          BadArguments};
    }

    // A resolution the bottom's file states is its own; -x and -y are for the rest.
    std::int32_t xres = options.xres.value_or(defaultDotsPerInch);
    std::int32_t yres = options.yres.value_or(defaultDotsPerInch);
    if (loaded.resolution && (bottom || !options.xres))
        xres = loaded.resolution->x;
    if (loaded.resolution && (bottom || !options.yres))
        yres = loaded.resolution->y;
    ScannedSide side;
    try {
        side.dotsPerInch = objectResolution(xres, yres);
    } catch (const OstrelError &error) {
        throw SideFailure{path + QStringLiteral(": ") + error.message(), Failed};
    }
    side.copper = copperOfSide(picture, colours, background, side.dotsPerInch, bottom);
    return side;
}

} // namespace

int convertTwoSides(const ConvertOptions &options, const std::function<void(const QString &)> &note,
                    const std::function<void(const QString &)> &fail)
{
    TwoSidedBoard board;
    std::int32_t xres = 0;
    try {
        // The two sides load and find their copper at the same time.
        std::future<ScannedSide> scanningBottom = std::async(
            std::launch::async, [&options] { return scanSide(options, options.bottomPath, true); });
        ScannedSide top = scanSide(options, options.picturePath, false);
        ScannedSide bottom = scanningBottom.get();
        xres = top.dotsPerInch;
        TwoSidedSettings settings;
        settings.transform = options.bottomTransform;
        settings.threads = std::max(1, QThread::idealThreadCount());
        try {
            board = buildTwoSidedBoard(std::move(top.copper), std::move(bottom.copper), settings);
        } catch (const OstrelError &error) {
            throw SideFailure{error.message() +
                                  QStringLiteral(" Check the colours of both sides, or give the "
                                                 "transform by hand with --bottom-transform."),
                              Failed};
        }
    } catch (const SideFailure &failure) {
        fail(failure.message);
        return failure.exitCode;
    }
    note(alignmentReport(board));

    QStringList written;
    const std::int64_t objects =
        writeTwoSidedFiles(board, *options.format, xres, options.outputPath, written);
    note(QStringLiteral("wrote %1 objects of two sides, %2 nets, to %3")
             .arg(objects)
             .arg(board.netCount)
             .arg(written.join(QStringLiteral(", "))));
    return Done;
}
