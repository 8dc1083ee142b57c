#include "sides/TwoSidedFiles.h"

#include "OstrelError.h"
#include "colour/ColourMatcher.h"
#include "colour/PictureCopper.h"
#include "formats/ExcellonDrill.h"
#include "formats/GerberFormat.h"
#include "run/OutputFile.h"
#include "sides/CopperWarp.h"
#include "sides/TwoSidedWriter.h"

#include <QFileInfo>

namespace {

// Where OutputFile writes records as they come.
RecordSink sinkInto(OutputFile &file)
{
    return [&file](std::string &records) {
        file.write(records);
        records.clear();
    };
}

void commit(OutputFile &file)
{
    if (!file.error().isEmpty() || !file.commit())
        throw OstrelError(file.error());
}

} // namespace

SideCopper copperOfSide(const QImage &picture, const QList<PickedColour> &colours,
                        const QList<TraceColour> &background, double dotsPerInch, bool bottom)
{
    const ColourMatcher matcher(colours, background);
    SideCopper side;
    side.copper = *copperOfPicture(picture, matcher);
    if (bottom)
        side.copper = mirroredLeftToRight(side.copper);
    side.dotsPerInch = dotsPerInch;
    return side;
}

std::int64_t writeTwoSidedFiles(const TwoSidedBoard &board, const OutputFormat &format,
                                std::int32_t dotsPerInch, const QString &outputPath,
                                QStringList &written)
{
    if (&format != &gerberFormat()) {
        OutputFile file(outputPath);
        const std::int64_t objects = writeTwoSidedBoard(board, format, dotsPerInch, sinkInto(file));
        commit(file);
        written.append(outputPath);
        return objects;
    }
    const QString suffix = QFileInfo(outputPath).suffix();
    const QString name = suffix.isEmpty() ? outputPath : outputPath.chopped(suffix.size() + 1);
    const QStringList paths{name + QStringLiteral(".gtl"), name + QStringLiteral(".gbl"),
                            name + QStringLiteral(".drl")};
    OutputFile top(paths[0]);
    OutputFile bottom(paths[1]);
    OutputFile drill(paths[2]);
    const std::int64_t objects =
        writeTwoSidedLayers(board, format, dotsPerInch, sinkInto(top), sinkInto(bottom));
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
    for (OutputFile *file : {&top, &bottom, &drill})
        commit(*file);
    written << paths;
    return objects;
}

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
