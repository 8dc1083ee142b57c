#pragma once

#include "colour/PickedColour.h"
#include "formats/OutputFormat.h"
#include "sides/TwoSidedBoard.h"

#include <QImage>
#include <QList>
#include <QStringList>

// The copper of one side's picture (Format_BGR888) for these colours, never on the background
// colours; the bottom's mirrored left to right, so that it reads as seen from the top.
SideCopper copperOfSide(const QImage &picture, const QList<PickedColour> &colours,
                        const QList<TraceColour> &background, double dotsPerInch, bool bottom);

// Writes the board: one file of the format at `outputPath`, or with Gerber a file for each
// copper side and a drill file, NAME.gtl, NAME.gbl and NAME.drl after the output's name without
// its extension. Each file appears only when complete. Returns the objects written and appends
// the files' paths to `written`; throws OstrelError when a file cannot be written.
std::int64_t writeTwoSidedFiles(const TwoSidedBoard &board, const OutputFormat &format,
                                std::int32_t dotsPerInch, const QString &outputPath,
                                QStringList &written);

// The alignment as the user reads it: "bottom: mirrored, turned 2.49°, shift 37.1, -20.8 px,
// scale 1.0003, 57 holes, RMS 0.21 px" (", as given" instead of the holes for a transform given
// by hand).
QString alignmentReport(const TwoSidedBoard &board);
