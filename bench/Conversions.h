#pragma once

#include "colour/TraceColour.h"
#include "formats/OutputFormat.h"

#include <QImage>
#include <QList>
#include <QString>
#include <string>

// The two ways of turning a loaded picture into a track file that the benchmark compares.
// Both use the default settings of ostrel-convert: 600 x 600 dpi, width "2", layer "1".

struct ConversionResult
{
    qint64 segments = 0; // counted by the single-thread conversion only
    qint64 bytes = 0;
    QString error;
};

// The baseline: one thread finds the runs of every row by the matching rule, formats every
// record into one buffer, and writes the buffer with one write(). The buffer is emptied first; a
// buffer kept from an earlier call keeps its memory, so the call pays no page faults for it.
ConversionResult convertSingleThreaded(const QImage &picture, const QList<TraceColour> &colours,
                                       const OutputFormat *format, const QString &path,
                                       std::string &buffer);

// A real conversion run with its worker threads and hand-overs, served by an event loop on this
// thread until the file is complete; with background colours, copper is told from them.
ConversionResult convertThreaded(const QImage &picture, const QList<TraceColour> &colours,
                                 const OutputFormat *format, const QString &path,
                                 const QList<TraceColour> &background = {});
