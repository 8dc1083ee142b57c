#pragma once

#include "formats/ShapeWriter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// What a run makes of the copper.
enum class ShapeKind
{
    Tracks,   // one track per run of a colour in a row
    Rects,    // equal runs of consecutive rows merged into rectangles
    Polygons, // the outline of each copper area, with its holes
    Objects,  // tracks along their centre lines, pads and vias; the rest as polygons or rects
};

// "tracks", "rects", "polygons": the names the converter takes.
QString shapeKindName(ShapeKind kind);

// One file format: everything the window, the converter and the run need to know of it.
struct OutputFormat
{
    QString name;             // "PCB": what the converter's -f takes, in any case
    QStringList extensions;   // lower case without the dot; a file named so gets this format
    QString filter;           // save dialog filter, "PCB|*.PCB" (patterns separated by ';')
    QString defaultExtension; // ".PCB"
    QList<ShapeKind> shapes;  // the kinds the file can hold; the first is the default
    std::unique_ptr<ShapeWriter> (*createWriter)(const OutputSettings &settings);
    bool numbersRecords = false; // records carry numbers after OutputSettings::lineIdBefore

    QString dialogFilter() const; // Qt's form of the filter: "PCB (*.PCB)"
    bool holds(ShapeKind kind) const { return shapes.contains(kind); }
    // Throws OstrelError, naming the kinds it holds, unless the format holds that kind.
    void checkHolds(ShapeKind kind) const;
};

// Every format, in the order the window and the help list them.
const QList<const OutputFormat *> &outputFormats();
// The format of that name (any case), or null.
const OutputFormat *formatNamed(const QString &name);
// The format whose extension the path has (any case), or null.
const OutputFormat *formatForPath(const QString &path);
