#include "colour/TraceColour.h"

TraceColour traceColourFromRgb(int red, int green, int blue)
{
    return TraceColour(red | green << 8 | blue << 16);
}

int redOf(TraceColour colour)
{
    return colour & 0xff;
}
int greenOf(TraceColour colour)
{
    return (colour >> 8) & 0xff;
}
int blueOf(TraceColour colour)
{
    return (colour >> 16) & 0xff;
}

TraceColour colourAt(const QImage &picture, int x, int y)
{
    Q_ASSERT(picture.format() == QImage::Format_BGR888);
    const uchar *pixel = picture.constScanLine(y) + 3 * x;
    return traceColourFromRgb(pixel[2], pixel[1], pixel[0]);
}

QString traceColourText(TraceColour colour)
{
    return QString::number(colour);
}

std::optional<TraceColour> parseTraceColour(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return TraceColour(value);
}
