#pragma once

#include "OutputFormat.h"
#include "TraceColour.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <variant>

// What the command line asks for; parse() throws OstrelError (usage error) for bad arguments.
struct ConvertOptions
{
    enum class Mirror { Horizontal, Vertical };
    // A trace colour given as a value, or to be read from the picture at a pixel.
    using ColourSource = std::variant<TraceColour, QPoint>;

    QString picturePath;
    QString outputPath;
    QList<ColourSource> colours;
    QString xres = QStringLiteral("600");
    QString yres = QStringLiteral("600");
    QString width = QStringLiteral("2");
    int layerIndex = 0; // layer text minus one
    OutputFormat format = OutputFormat::Pcb;
    qint32 firstId = 1;
    QList<Mirror> mirrors;
    bool listColours = false;
    bool quiet = false;
    bool help = false;

    static ConvertOptions parse(const QStringList &arguments, QString *helpText = nullptr);
};
