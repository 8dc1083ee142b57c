#pragma once

#include "colour/PickedColour.h"
#include "formats/OutputFormat.h"
#include "sides/SideTransform.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

// What the command line asks for; parse() throws OstrelError (usage error) for bad arguments.
struct ConvertOptions
{
    enum class Mirror
    {
        Horizontal,
        Vertical
    };
    // A trace colour given as a value, or to be read from the picture at a pixel, with its own
    // tolerance when it carries one ("#B5B6B1~17", "120,340~17").
    struct ColourSource
    {
        std::variant<TraceColour, QPoint> where;
        std::optional<double> tolerance;
    };

    QString picturePath;
    QString outputPath;
    QList<ColourSource> colours;
    double tolerance = 0;             // for colours that carry none
    QList<PickedColour> near;         // --near: colours whose matching pixels --list-colours counts
    std::optional<std::int32_t> xres; // dots per inch; nullopt when not given: the file's own
    std::optional<std::int32_t> yres;
    QString width = QStringLiteral("2");
    int layerIndex = 0; // layer text minus one
    const OutputFormat *format = nullptr;
    std::optional<ShapeKind> shapes; // the format's default when not given
    qint64 despecklePixels = 0;
    qint32 firstId = 1;
    QList<Mirror> mirrors;
    // The bottom side's scan, as scanned (seen from below), its colours (the top's when none
    // are given) and, when given by hand, how it lies on the top.
    QString bottomPath;
    QList<ColourSource> bottomColours;
    std::optional<SideTransform> bottomTransform;
    bool listColours = false;
    bool quiet = false;
    bool help = false;
    bool version = false;

    static ConvertOptions parse(const QStringList &arguments, QString *helpText = nullptr);
};
