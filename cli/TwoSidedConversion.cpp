/*
 * Turns two scans of one board, its top and its bottom, into a two-layer board and writes it.
 * convertTwoSides() scans both sides in parallel, lets buildTwoSidedBoard() lay the bottom on the
 * top, reports the alignment and hands the board to writeFiles(). Trouble with a scan, its colours
 * or the alignment travels as a SideFailure with its own exit status and is caught here; an
 * OstrelError from writing the files goes on to the caller. The output is written with the top's
 * resolution.
 */
#include "TwoSidedConversion.h"

#include "ColourSources.h"
#include "OstrelError.h"
#include "colour/ColourMatcher.h"
#include "colour/PictureCopper.h"
#include "formats/ExcellonDrill.h"
#include "formats/GerberFormat.h"
#include "picture/PictureLoader.h"
#include "picture/PictureMirror.h"
#include "run/OutputFile.h"
#include "run/RunInputs.h"
#include "sides/CopperWarp.h"
#include "sides/TwoSidedWriter.h"

#include <QFileInfo>
#include <QThread>
#include <future>

namespace {

enum ExitCode
{
    Done = 0,
    Failed = 1,
    BadArguments = 2
};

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
    // The mirrors the user asked for turn only the top, and before its colours are picked, so a
    // pixel position for the top counts in the mirrored picture.
    if (!bottom)
        for (const auto mirror : options.mirrors) {
            if (mirror == ConvertOptions::Mirror::Horizontal)
                mirrorHorizontally(picture);
            else
                mirrorVertically(picture);
        }
    QList<PickedColour> colours;
    try {
        const QImage &colourPicture = picture;
        colours = resolveColours(bottom && !options.bottomColours.isEmpty() ? options.bottomColours
                                                                            : options.colours,
                                 options.tolerance, colourPicture);
    } catch (const OstrelError &error) {
        throw SideFailure{(bottom ? QStringLiteral("bottom: ") : QString()) + error.message(),
                          BadArguments};
    }

    // A resolution the bottom's file states is its own; -x and -y are for the rest.
    std::int32_t xres = options.xres.value_or(defaultDotsPerInch);
    // Each axis is settled by itself. With -x 600 -y 600 and both files stating 300, the top goes
    // on with 600 and the bottom with 300; a file that states nothing takes the given value, or
    // the default without one.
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
    const ColourMatcher matcher(colours);
    side.copper.copper = *copperOfPicture(picture, matcher);
    if (bottom)
        side.copper.copper = mirroredLeftToRight(side.copper.copper);
    side.copper.dotsPerInch = side.dotsPerInch;
    return side;
}

// Builds the line from rounded figures, for example "bottom: mirrored, turned 0.35°, shift 12.0,
// -3.5 px, scale 1.0012, 14 holes, RMS 0.42 px". A board without alignment figures ends in ", as
// given" instead.
QString alignmentReport(const TwoSidedBoard &board)
{
    const SideTransform &t = board.transform;
    QString text = QStringLiteral("bottom: mirrored, turned %1\u00b0, shift %2, %3 px, scale %4")
                       .arg(t.angleDegrees, 0, 'f', 2)
                       .arg(t.dx, 0, 'f', 1)
                       .arg(t.dy, 0, 'f', 1)
                       .arg(t.scale, 0, 'f', 4);
    if (board.alignment)
        text += QStringLiteral(", %1 holes, RMS %2 px")
                    .arg(board.alignment->holes)
                    .arg(board.alignment->rmsPixels, 0, 'f', 2);
    else
        text += QStringLiteral(", as given");
    return text;
}

// Where OutputFile writes records as they come.
RecordSink sinkInto(OutputFile &file)
{
    // The sink holds a reference, so the file must outlive it. Clearing the string hands an empty
    // buffer back; otherwise a caller that goes on appending would write the same records twice.
    return [&file](std::string &records) {
        file.write(records);
        records.clear();
    };
}

// An earlier write error is looked at first, so a file with missing records is not committed.
void commit(OutputFile &file)
{
    if (!file.error().isEmpty() || !file.commit())
        throw OstrelError(file.error());
}

// Writes the board in the options' format: one file, or with Gerber a file for each copper side
// and a drill file, named after the output. Throws OstrelError when a file cannot be written.
std::int64_t writeFiles(const TwoSidedBoard &board, const ConvertOptions &options,
                        std::int32_t dotsPerInch, QStringList &written)
{
    if (options.format != &gerberFormat()) {
        OutputFile file(options.outputPath);
        const std::int64_t objects =
            writeTwoSidedBoard(board, *options.format, dotsPerInch, sinkInto(file));
        commit(file);
        written.append(options.outputPath);
        return objects;
    }
    // Only the last suffix is dropped, with its dot: "out/board.gbr" has the suffix "gbr", four
    // characters go, and the files are "out/board.gtl", "out/board.gbl" and "out/board.drl". A
    // name without a suffix is kept whole.
    const QString suffix = QFileInfo(options.outputPath).suffix();
    const QString name =
        suffix.isEmpty() ? options.outputPath : options.outputPath.chopped(suffix.size() + 1);
    OutputFile top(name + QStringLiteral(".gtl"));
    OutputFile bottom(name + QStringLiteral(".gbl"));
    OutputFile drill(name + QStringLiteral(".drl"));
    const std::int64_t objects =
        writeTwoSidedLayers(board, *options.format, dotsPerInch, sinkInto(top), sinkInto(bottom));
    std::vector<DrillHole> holes;
    for (const std::vector<Pad> *pads : {&board.top.pads, &board.bottom.pads})
        for (const Pad &pad : *pads)
            if (pad.drill > 0)
                holes.push_back({pad.centre, pad.drill});
    OutputSettings settings;
    settings.pictureWidth = board.width;
    settings.pictureHeight = board.height;
    settings.xres = settings.yres = dotsPerInch;
    drill.write(excellonDrill(holes, settings));
    // Committing starts only when both layers and the drill file have been written, so an
    // exception while writing leaves all three uncommitted.
    for (OutputFile *file : {&top, &bottom, &drill})
        commit(*file);
    written << name + QStringLiteral(".gtl") << name + QStringLiteral(".gbl")
            << name + QStringLiteral(".drl");
    return objects;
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
        // The top is scanned on the calling thread. Should it throw, leaving the block destroys
        // the future, and a future from std::async waits for its task, so the reference to options
        // stays valid for the bottom's thread.
        ScannedSide top = scanSide(options, options.picturePath, false);
        // get() throws the bottom's SideFailure again on this thread, so both sides end in the
        // same handler; when both fail, the top's message is the one shown.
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
    const std::int64_t objects = writeFiles(board, options, xres, written);
    note(QStringLiteral("wrote %1 objects of two sides, %2 nets, to %3")
             .arg(objects)
             .arg(board.netCount)
             .arg(written.join(QStringLiteral(", "))));
    return Done;
}
