#include "ConvertOptions.h"

#include "ConversionRun.h"
#include "OstrelError.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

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

OutputFormat parseFormat(const QString &text)
{
    if (text.compare(QLatin1String("PCB"), Qt::CaseInsensitive) == 0)
        return OutputFormat::Pcb;
    if (text.compare(QLatin1String("ASC"), Qt::CaseInsensitive) == 0)
        return OutputFormat::Asc;
    throw OstrelError(QStringLiteral("Bad format \"%1\": give PCB or ASC.").arg(text));
}

} // namespace

ConvertOptions ConvertOptions::parse(const QStringList &arguments, QString *helpText)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Converts the runs of the given colours in a bitmap into a PCB or ASC "
                       "track file."));
    const QCommandLineOption colourOption(
        {QStringLiteral("c"), QStringLiteral("colour")},
        QStringLiteral("Trace colour: decimal value (255 = pure red) or #RRGGBB. Repeat for "
                       "several."),
        QStringLiteral("VALUE"));
    const QCommandLineOption pickOption(
        QStringLiteral("pick"),
        QStringLiteral("Trace colour = the colour of the pixel at column X, row Y (row 0 = top, "
                       "after any mirror)."),
        QStringLiteral("X,Y"));
    const QCommandLineOption xresOption({QStringLiteral("x"), QStringLiteral("xres")},
                                        QStringLiteral("X resolution (default 600)."),
                                        QStringLiteral("DPI"), QStringLiteral("600"));
    const QCommandLineOption yresOption({QStringLiteral("y"), QStringLiteral("yres")},
                                        QStringLiteral("Y resolution (default 600)."),
                                        QStringLiteral("DPI"), QStringLiteral("600"));
    const QCommandLineOption widthOption(
        {QStringLiteral("w"), QStringLiteral("width")},
        QStringLiteral("Track width text in mils, written as given (default 2)."),
        QStringLiteral("TEXT"), QStringLiteral("2"));
    const QCommandLineOption layerOption({QStringLiteral("l"), QStringLiteral("layer")},
                                         QStringLiteral("Layer 0..8 (default 1; 0 = no layer)."),
                                         QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption formatOption(
        {QStringLiteral("f"), QStringLiteral("format")},
        QStringLiteral("PCB or ASC (default: from OUTPUT's extension, else PCB)."),
        QStringLiteral("FMT"));
    const QCommandLineOption firstIdOption(
        QStringLiteral("first-id"), QStringLiteral("Number of the first ASC line item (default 1)."),
        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption mirrorOption(
        QStringLiteral("mirror"),
        QStringLiteral("Mirror the picture first: h (left-right) or v (top-bottom); repeatable."),
        QStringLiteral("h|v"));
    const QCommandLineOption listOption(
        QStringLiteral("list-colours"),
        QStringLiteral("Print the picture's colours, most frequent first, as \"VALUE #RRGGBB "
                       "PIXELS\", and exit."));
    const QCommandLineOption quietOption({QStringLiteral("q"), QStringLiteral("quiet")},
                                         QStringLiteral("No progress display."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help."));
    parser.addOptions({colourOption, pickOption, xresOption, yresOption, widthOption, layerOption,
                       formatOption, firstIdOption, mirrorOption, listOption, quietOption,
                       helpOption});
    parser.addPositionalArgument(QStringLiteral("PICTURE"), QStringLiteral("Windows bitmap file."));
    parser.addPositionalArgument(QStringLiteral("OUTPUT"), QStringLiteral("Track file to write."));
    if (helpText)
        *helpText = parser.helpText();

    if (!parser.parse(arguments))
        throw OstrelError(parser.errorText());
    ConvertOptions options;
    if (parser.isSet(helpOption)) {
        options.help = true;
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
    if (!options.listColours)
        options.outputPath = positional.at(1);

    // Colours and picks keep the order they were given in, across both options.
    const QStringList colourValues = parser.values(colourOption);
    const QStringList pickValues = parser.values(pickOption);
    qsizetype nextColour = 0, nextPick = 0;
    for (const QString &name : parser.optionNames()) {
        if (colourOption.names().contains(name))
            options.colours.append(parseColourValue(colourValues.at(nextColour++)));
        else if (pickOption.names().contains(name))
            options.colours.append(parsePick(pickValues.at(nextPick++)));
    }
    if (options.colours.isEmpty() && !options.listColours)
        throw OstrelError(QStringLiteral("Give at least one trace colour (--colour or --pick)."));

    options.xres = parser.value(xresOption);
    options.yres = parser.value(yresOption);
    ConversionRun::checkResolutions(options.xres, options.yres);
    options.width = parser.value(widthOption);

    bool ok = false;
    const int layer = parser.value(layerOption).toInt(&ok);
    if (!ok || layer < 0 || layer > 8)
        throw OstrelError(QStringLiteral("Bad layer \"%1\": give 0 to 8.")
                              .arg(parser.value(layerOption)));
    options.layerIndex = layer - 1;

    if (parser.isSet(formatOption)) {
        options.format = parseFormat(parser.value(formatOption));
    } else {
        const QString suffix = QFileInfo(options.outputPath).suffix();
        options.format = suffix.compare(QLatin1String("asc"), Qt::CaseInsensitive) == 0
                             ? OutputFormat::Asc
                             : OutputFormat::Pcb;
    }

    options.firstId = parser.value(firstIdOption).toInt(&ok);
    if (!ok)
        throw OstrelError(QStringLiteral("Bad first line number \"%1\".")
                              .arg(parser.value(firstIdOption)));

    for (const QString &mirror : parser.values(mirrorOption)) {
        if (mirror == QLatin1String("h"))
            options.mirrors.append(Mirror::Horizontal);
        else if (mirror == QLatin1String("v"))
            options.mirrors.append(Mirror::Vertical);
        else
            throw OstrelError(QStringLiteral("Bad mirror \"%1\": give h or v.").arg(mirror));
    }
    return options;
}
