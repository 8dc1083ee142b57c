#pragma once

#include <QImage>
#include <QString>
#include <optional>

// red | green << 8 | blue << 16, as the colour list holds it in decimal.
using TraceColour = qint32;

// The colour of the pixel at column x, row y (row 0 on top) of a Format_BGR888 picture.
TraceColour colourAt(const QImage &picture, int x, int y);

// Decimal text of the colour list ("255" for pure red).
QString traceColourText(TraceColour colour);

// Parses decimal text as the colour list holds it; nullopt when it is not a 32-bit integer.
std::optional<TraceColour> parseTraceColour(const QString &text);

TraceColour traceColourFromRgb(int red, int green, int blue);
int redOf(TraceColour colour);
int greenOf(TraceColour colour);
int blueOf(TraceColour colour);
