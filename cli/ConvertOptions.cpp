#include "ConvertOptions.h"

#include "OstrelError.h"
#include "formats/GerberFormat.h"
#include "formats/Ipc356Format.h"
#include "formats/KicadFormat.h"
#include "formats/PcbFormat.h"
#include "run/OutputFile.h"
#include "run/RunInputs.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

namespace {

// Smooth outlines leave out specks and pinholes this small unless told otherwise: each costs a
// few corners, and a scan's grain makes many of them.
constexpr qint64 smoothOutlineDespeckle = 2;

double parseToleranceValue(const QString &text)
{
    const auto tolerance = parseTolerance(text);
    if (!tolerance)
        throw OstrelError(QStringLiteral("Bad tolerance \"%1\": give a colour difference (delta "
                                         "E) from 0 to 100, e.g. 17 or 12.5.")
                              .arg(text));
    return *tolerance;
}

// "VALUE~TOLERANCE": the value and, when there is a tilde, the tolerance after it.
std::pair<QString, std::optional<double>> splitTolerance(const QString &text)
{
    const qsizetype tilde = text.indexOf(QLatin1Char('~'));
    if (tilde < 0)
        return {text, std::nullopt};
    return {text.left(tilde), parseToleranceValue(text.mid(tilde + 1))};
}

TraceColour parseColourValue(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^#([0-9A-Fa-f]{6})$"));
    if (const auto match = hex.match(text); match.hasMatch()) {
        const uint rgb = match.captured(1).toUInt(nullptr, 16);
        return traceColourFromRgb(int(rgb >> 16), int((rgb >> 8) & 0xff), int(rgb & 0xff));
    }
    const auto value = parseTraceColour(text);
    if (!value || *value < 0 || *value > 0xffffff)
        throw OstrelError(QStringLiteral("Bad colour \"%1\": give a decimal colour value from 0 "
                                         "to 16777215 or #RRGGBB.")
                              .arg(text));
    return *value;
}

QPoint parsePick(const QString &text)
{
    static const QRegularExpression point(QStringLiteral("^\\s*(\\d+)\\s*,\\s*(\\d+)\\s*$"));
    const auto match = point.match(text);
    bool okX = false, okY = false;
    const int x = match.captured(1).toInt(&okX);
    const int y = match.captured(2).toInt(&okY);
    if (!match.hasMatch() || !okX || !okY)
        throw OstrelError(
            QStringLiteral("Bad pixel \"%1\": give it as column,row, e.g. 10,20.").arg(text));
    return {x, y};
}

const OutputFormat *parseFormat(const QString &text)
{
    if (const OutputFormat *format = formatNamed(text))
        return format;
    if (ipc356Format().name.compare(text, Qt::CaseInsensitive) == 0)
        return &ipc356Format();
    QStringList names;
    for (const OutputFormat *format : outputFormats())
        names.append(format->name);
    names.append(ipc356Format().name);
    throw OstrelError(
        QStringLiteral("Bad format \"%1\": give %2.").arg(text, names.join(QStringLiteral(", "))));
}

// "TURN,DX,DY[,SCALE]": degrees, pixels, and a scale near 1.
SideTransform parseSideTransform(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    SideTransform transform;
    bool ok = parts.size() == 3 || parts.size() == 4;
    double values[4] = {0, 0, 0, 1};
    for (qsizetype i = 0; ok && i < parts.size(); ++i)
        values[i] = parts[i].trimmed().toDouble(&ok);
    if (!ok || std::abs(values[0]) > 180 || values[3] < 0.5 || values[3] > 2)
        throw OstrelError(QStringLiteral("Bad bottom transform \"%1\": give TURN,DX,DY or "
                                         "TURN,DX,DY,SCALE, e.g. 2.49,37.1,-20.8,1.0003 (degrees, "
                                         "pixels of the top, scale 0.5 to 2).")
                              .arg(text));
    transform.angleDegrees = values[0];
    transform.dx = values[1];
    transform.dy = values[2];
    transform.scale = values[3];
    return transform;
}

// Colours and picks in the order they were given in, across both options.
QList<ConvertOptions::ColourSource> parseColourSources(const QCommandLineParser &parser,
                                                       const QCommandLineOption &colourOption,
                                                       const QCommandLineOption &pickOption)
{
    QList<ConvertOptions::ColourSource> sources;
    const QStringList colourValues = parser.values(colourOption);
    const QStringList pickValues = parser.values(pickOption);
    qsizetype nextColour = 0, nextPick = 0;
    for (const QString &name : parser.optionNames()) {
        if (colourOption.names().contains(name)) {
            const auto [value, tolerance] = splitTolerance(colourValues.at(nextColour++));
            sources.append({parseColourValue(value), tolerance});
        } else if (pickOption.names().contains(name)) {
            const auto [value, tolerance] = splitTolerance(pickValues.at(nextPick++));
            sources.append({parsePick(value), tolerance});
        }
    }
    return sources;
}

ShapeKind parseShapes(const QString &text)
{
    for (const ShapeKind kind :
         {ShapeKind::Tracks, ShapeKind::Rects, ShapeKind::Polygons, ShapeKind::Objects})
        if (shapeKindName(kind) == text)
            return kind;
    throw OstrelError(
        QStringLiteral("Bad shapes \"%1\": give tracks, rects, polygons or objects.").arg(text));
}

// The formats with their extensions and the shapes they hold, for the help text.
QString formatsHelp()
{
    QStringList lines;
    for (const OutputFormat *format : outputFormats()) {
        QStringList shapes;
        for (const ShapeKind kind : format->shapes)
            shapes.append(shapeKindName(kind));
        lines.append(QStringLiteral("  %1  .%2  shapes: %3 (default %4)")
                         .arg(format->name, -6)
                         .arg(format->extensions.join(QStringLiteral(", .")), -22)
                         .arg(shapes.join(QStringLiteral(", ")), shapes.first()));
    }
    lines.append(QStringLiteral("  %1  .%2  the nets of pads and vias, with --bottom")
                     .arg(ipc356Format().name, -6)
                     .arg(ipc356Format().extensions.first(), -22));
    return lines.join(QLatin1Char('\n'));
}

// The bottom side's options: with --bottom, objects in a format that holds two sides.
void parseBottom(ConvertOptions &options, const QCommandLineParser &parser,
                 const QCommandLineOption &bottomOption, const QCommandLineOption &colourOption,
                 const QCommandLineOption &pickOption, const QCommandLineOption &transformOption)
{
    options.bottomColours = parseColourSources(parser, colourOption, pickOption);
    if (parser.isSet(transformOption))
        options.bottomTransform = parseSideTransform(parser.value(transformOption));
    if (!parser.isSet(bottomOption)) {
        if (!options.bottomColours.isEmpty() || options.bottomTransform)
            throw OstrelError(QStringLiteral(
                "--bottom-pick, --bottom-colour and --bottom-transform go with --bottom."));
        if (options.format == &ipc356Format())
            throw OstrelError(QStringLiteral(
                "An IPC-D-356A netlist holds the nets of both sides: give --bottom."));
        return;
    }
    options.bottomPath = parser.value(bottomOption);
    if (options.bottomPath.isEmpty())
        throw OstrelError(QStringLiteral("The --bottom picture's name is empty."));
    if (options.listColours)
        throw OstrelError(QStringLiteral("--list-colours takes one picture, without --bottom."));
    if (options.format != &kicadFormat() && options.format != &gerberFormat() &&
        options.format != &ipc356Format())
        throw OstrelError(QStringLiteral("With --bottom, the output is a two-layer board: give a "
                                         "KICAD, GBR or IPC356 file."));
    if (options.format == &gerberFormat() && fileStatus(options.outputPath) &&
        !S_ISREG(fileStatus(options.outputPath)->st_mode))
        throw OstrelError(QStringLiteral("With --bottom, Gerber output is three files named "
                                         "after OUTPUT: give a file name."));
    if (options.shapes.value_or(ShapeKind::Objects) != ShapeKind::Objects)
        throw OstrelError(QStringLiteral("With --bottom, the shapes are objects."));
    options.shapes = ShapeKind::Objects;
    if (options.smoothOutlines)
        throw OstrelError(
            QStringLiteral("--outline smooth goes with one side, not with --bottom."));
    if (options.despecklePixels > 0)
        throw OstrelError(QStringLiteral("--despeckle goes with one side, not with --bottom."));
    checkOutputKeepsPicture(options.outputPath, options.bottomPath);
}

} // namespace

ConvertOptions ConvertOptions::parse(const QStringList &arguments, QString *helpText)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "Converts the copper of a scanned board - the pixels of the given colours "
            "- into a board file.\n\nFormats:\n%1\n\nOUTPUT \"-\" writes to standard "
            "output (so do /dev/stdout and /dev/fd/N, in place). A file name that "
            "starts with \"-\" goes after \"--\".\n\nExit status: 0 done, 1 the "
            "picture could not be read, the conversion failed or the two sides could not be "
            "aligned, 2 a wrong call "
            "(also a --pick outside the picture, or line numbers past the largest).")
            .arg(formatsHelp()));
    const QCommandLineOption colourOption(
        {QStringLiteral("c"), QStringLiteral("colour")},
        QStringLiteral("Trace colour: decimal value (255 = pure red) or #RRGGBB, optionally with "
                       "its own tolerance after a tilde (#B5B6B1~17). Repeat for several."),
        QStringLiteral("VALUE"));
    const QCommandLineOption pickOption(
        QStringLiteral("pick"),
        QStringLiteral("Trace colour = the colour of the pixel at column X, row Y (row 0 = top, "
                       "after any mirror), optionally with a tolerance (120,340~17)."),
        QStringLiteral("X,Y"));
    const QCommandLineOption backgroundOption(
        QStringLiteral("background"),
        QStringLiteral("Background colour = the colour of the pixel at column X, row Y: a colour "
                       "that is not copper (bare solder mask, laminate, silkscreen). Repeatable. "
                       "With one or more, every pixel is copper when its colour, read with its "
                       "neighbours and against the background nearby, lies closer to the trace "
                       "colours than to the background colours; a tolerance then only limits how "
                       "far it may lie from its trace colour (0: 1.5 times the way from that "
                       "colour to the background)."),
        QStringLiteral("X,Y"));
    const QCommandLineOption backgroundColourOption(
        QStringLiteral("background-colour"),
        QStringLiteral("Background colour given as a value (decimal or #RRGGBB), as for "
                       "--background. Repeatable."),
        QStringLiteral("VALUE"));
    const QCommandLineOption toleranceOption(
        {QStringLiteral("t"), QStringLiteral("tolerance")},
        QStringLiteral("Colour tolerance (CIE76 delta E, 0 to 100) of the colours that carry "
                       "none (default 0: the exact colour; see --background)."),
        QStringLiteral("DE"), QStringLiteral("0"));
    const QCommandLineOption xresOption(
        {QStringLiteral("x"), QStringLiteral("xres")},
        QStringLiteral("X resolution (default: the picture's own, else %1).")
            .arg(defaultDotsPerInch),
        QStringLiteral("DPI"));
    const QCommandLineOption yresOption(
        {QStringLiteral("y"), QStringLiteral("yres")},
        QStringLiteral("Y resolution (default: the picture's own, else %1).")
            .arg(defaultDotsPerInch),
        QStringLiteral("DPI"));
    const QCommandLineOption widthOption(
        {QStringLiteral("w"), QStringLiteral("width")},
        QStringLiteral("Track width in mils, digits only (default 2)."), QStringLiteral("MILS"),
        QStringLiteral("2"));
    const QCommandLineOption layerOption({QStringLiteral("l"), QStringLiteral("layer")},
                                         QStringLiteral("Layer 0..8 (default 1; 0 = no layer)."),
                                         QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption formatOption(
        {QStringLiteral("f"), QStringLiteral("format")},
        QStringLiteral("Output format (default: from OUTPUT's extension, else PCB)."),
        QStringLiteral("FMT"));
    const QCommandLineOption shapesOption(
        QStringLiteral("shapes"),
        QStringLiteral("What the copper becomes: tracks (one per run of a colour in a row), rects "
                       "(rectangles that cover the copper exactly, runs of consecutive rows "
                       "merged), polygons (each copper area's outline with its holes) or objects "
                       "(the board's tracks along their centre lines with their widths, its pads "
                       "and vias with their drills, and the rest of the copper as polygons, or "
                       "rects in PCB files; same X and Y resolution, layer 1 to 6). Default: the "
                       "format's own."),
        QStringLiteral("KIND"));
    const QCommandLineOption despeckleOption(
        QStringLiteral("despeckle"),
        QStringLiteral("Leave out copper areas and fill holes in copper of at most N pixels - the "
                       "specks and pinholes of a scan - whatever the shapes (default 0: every "
                       "pixel as it is; 2 with --outline smooth)."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption outlineOption(
        QStringLiteral("outline"),
        QStringLiteral("The outlines of polygons (and of the rest of objects) in Gerber and KiCad "
                       "files: exact (every pixel step; the default) or smooth (few straight "
                       "edges and arcs, within half a pixel of the exact outline)."),
        QStringLiteral("KIND"), QStringLiteral("exact"));
    const QCommandLineOption firstIdOption(
        QStringLiteral("first-id"),
        QStringLiteral("Number of the first ASC line item, 1 to 2147483647 (default 1)."),
        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption mirrorOption(
        QStringLiteral("mirror"),
        QStringLiteral("Mirror the picture first: h (left-right) or v (top-bottom); repeatable."),
        QStringLiteral("h|v"));
    const QCommandLineOption bottomOption(
        QStringLiteral("bottom"),
        QStringLiteral("The bottom side's scan, as scanned (seen from below): the output becomes "
                       "one two-layer board of objects with its nets, the bottom laid onto the "
                       "top by the drill holes both show: a KiCad board, Gerber files NAME.gtl, "
                       "NAME.gbl and the drill file NAME.drl, or an IPC-D-356A netlist. -x, -y "
                       "and -t apply to both sides unless the bottom file states its own "
                       "resolution; --mirror to the top only."),
        QStringLiteral("FILE"));
    const QCommandLineOption bottomPickOption(
        QStringLiteral("bottom-pick"),
        QStringLiteral("A trace colour of the bottom: the pixel at column X, row Y of the bottom "
                       "scan as it is, optionally with a tolerance (default: the top's colours)."),
        QStringLiteral("X,Y"));
    const QCommandLineOption bottomColourOption(
        QStringLiteral("bottom-colour"),
        QStringLiteral("A trace colour of the bottom, as --colour takes it."),
        QStringLiteral("VALUE"));
    const QCommandLineOption bottomTransformOption(
        QStringLiteral("bottom-transform"),
        QStringLiteral("How the mirrored bottom lies on the top, instead of aligning the holes: "
                       "turn in degrees, shift in pixels of the top, and scale (default 1), as "
                       "the alignment reports them."),
        QStringLiteral("TURN,DX,DY[,SCALE]"));
    const QCommandLineOption listOption(
        QStringLiteral("list-colours"),
        QStringLiteral("Print the picture's colours, most frequent first, as \"VALUE #RRGGBB "
                       "PIXELS\", and exit."));
    const QCommandLineOption nearOption(
        QStringLiteral("near"),
        QStringLiteral("With --list-colours: print instead, for each colour given so, the pixels "
                       "it matches with its tolerance, as \"VALUE #RRGGBB~TOLERANCE PIXELS\"."),
        QStringLiteral("VALUE~DE"));
    const QCommandLineOption quietOption({QStringLiteral("q"), QStringLiteral("quiet")},
                                         QStringLiteral("No progress display and no notes."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help."));
    const QCommandLineOption versionOption({QStringLiteral("V"), QStringLiteral("version")},
                                           QStringLiteral("Show the version."));
    parser.addOptions({colourOption,
                       pickOption,
                       backgroundOption,
                       backgroundColourOption,
                       toleranceOption,
                       xresOption,
                       yresOption,
                       widthOption,
                       layerOption,
                       formatOption,
                       shapesOption,
                       despeckleOption,
                       outlineOption,
                       firstIdOption,
                       mirrorOption,
                       bottomOption,
                       bottomPickOption,
                       bottomColourOption,
                       bottomTransformOption,
                       listOption,
                       nearOption,
                       quietOption,
                       helpOption,
                       versionOption});
    parser.addPositionalArgument(QStringLiteral("PICTURE"),
                                 QStringLiteral("The scan: BMP, TIFF, PNG or JPEG."));
    parser.addPositionalArgument(QStringLiteral("OUTPUT"),
                                 QStringLiteral("The board file to write, or - for standard "
                                                "output."));
    if (helpText)
        *helpText = parser.helpText();

    if (!parser.parse(arguments)) {
        QString error = parser.errorText();
        if (error.contains(QLatin1String("Unknown option")))
            error += QStringLiteral(" (a file name that starts with \"-\" goes after \"--\")");
        throw OstrelError(error);
    }
    ConvertOptions options;
    if (parser.isSet(helpOption)) {
        options.help = true;
        return options;
    }
    if (parser.isSet(versionOption)) {
        options.version = true;
        return options;
    }
    options.listColours = parser.isSet(listOption);
    options.quiet = parser.isSet(quietOption);
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != (options.listColours ? 1 : 2))
        throw OstrelError(options.listColours
                              ? QStringLiteral("Give one PICTURE with --list-colours.")
                              : QStringLiteral("Give a PICTURE and an OUTPUT file."));
    options.picturePath = positional.at(0);
    if (options.picturePath.isEmpty())
        throw OstrelError(QStringLiteral("The PICTURE name is empty."));
    if (!options.listColours) {
        options.outputPath = positional.at(1);
        if (options.outputPath.isEmpty())
            throw OstrelError(QStringLiteral("The OUTPUT name is empty: give a file name, or - "
                                             "for standard output."));
    }

    options.tolerance = parseToleranceValue(parser.value(toleranceOption));
    options.colours = parseColourSources(parser, colourOption, pickOption);
    const QStringList backgroundPicks = parser.values(backgroundOption);
    const QStringList backgroundValues = parser.values(backgroundColourOption);
    qsizetype nextBackgroundPick = 0, nextBackgroundValue = 0;
    for (const QString &name : parser.optionNames()) {
        if (backgroundOption.names().contains(name))
            options.background.append(parsePick(backgroundPicks.at(nextBackgroundPick++)));
        else if (backgroundColourOption.names().contains(name))
            options.background.append(parseColourValue(backgroundValues.at(nextBackgroundValue++)));
    }
    for (const QString &text : parser.values(nearOption)) {
        const auto [value, tolerance] = splitTolerance(text);
        options.near.append({parseColourValue(value), tolerance.value_or(options.tolerance)});
    }
    if (!options.near.isEmpty() && !options.listColours)
        throw OstrelError(QStringLiteral("--near goes with --list-colours."));
    if (options.colours.isEmpty() && !options.listColours)
        throw OstrelError(QStringLiteral("Give at least one trace colour (--colour or --pick)."));

    if (parser.isSet(xresOption))
        options.xres = parseResolution(parser.value(xresOption), u"X");
    if (parser.isSet(yresOption))
        options.yres = parseResolution(parser.value(yresOption), u"Y");
    options.width = parser.value(widthOption);
    checkTrackWidth(options.width);

    bool ok = false;
    const int layer = parser.value(layerOption).toInt(&ok);
    if (!ok || layer < 0 || layer > 8)
        throw OstrelError(
            QStringLiteral("Bad layer \"%1\": give 0 to 8.").arg(parser.value(layerOption)));
    options.layerIndex = layer - 1;

    if (parser.isSet(formatOption))
        options.format = parseFormat(parser.value(formatOption));
    else if (const OutputFormat *format = formatForPath(options.outputPath))
        options.format = format;
    else if (QFileInfo(options.outputPath).suffix().toLower() == ipc356Format().extensions.first())
        options.format = &ipc356Format();
    else
        options.format = &pcbFormat();
    if (parser.isSet(shapesOption)) {
        const ShapeKind shapes = parseShapes(parser.value(shapesOption));
        options.format->checkHolds(shapes);
        options.shapes = shapes;
    }
    const QString despeckle = parser.value(despeckleOption);
    options.despecklePixels = despeckle.toLongLong(&ok);
    if (!ok || options.despecklePixels < 0)
        throw OstrelError(
            QStringLiteral("Bad despeckle \"%1\": give a number of pixels, 0 or more.")
                .arg(despeckle));
    const ShapeKind shapes = options.shapes.value_or(options.format->shapes.first());
    const QString outline = parser.value(outlineOption);
    if (outline != QLatin1String("exact") && outline != QLatin1String("smooth"))
        throw OstrelError(QStringLiteral("Bad outline \"%1\": give exact or smooth.").arg(outline));
    options.smoothOutlines = outline == QLatin1String("smooth");
    if (options.smoothOutlines && !parser.isSet(despeckleOption))
        options.despecklePixels = smoothOutlineDespeckle;
    if (options.smoothOutlines && (!options.format->holds(ShapeKind::Polygons) ||
                                   (shapes != ShapeKind::Polygons && shapes != ShapeKind::Objects)))
        throw OstrelError(QStringLiteral(
            "--outline smooth goes with polygons or objects, in Gerber and KiCad files."));

    const QString firstId = parser.value(firstIdOption);
    options.firstId = firstId.toInt(&ok);
    if (!ok || options.firstId < 1)
        throw OstrelError(
            QStringLiteral("Bad first line number \"%1\": give 1 to 2147483647.").arg(firstId));

    for (const QString &mirror : parser.values(mirrorOption)) {
        if (mirror == QLatin1String("h"))
            options.mirrors.append(Mirror::Horizontal);
        else if (mirror == QLatin1String("v"))
            options.mirrors.append(Mirror::Vertical);
        else
            throw OstrelError(QStringLiteral("Bad mirror \"%1\": give h or v.").arg(mirror));
    }
    if (!options.listColours)
        checkOutputKeepsPicture(options.outputPath, options.picturePath);
    parseBottom(options, parser, bottomOption, bottomColourOption, bottomPickOption,
                bottomTransformOption);
    return options;
}
