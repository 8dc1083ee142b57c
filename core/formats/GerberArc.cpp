#include "formats/GerberArc.h"

#include <cmath>

void writeGerberArc(RecordWriter &record, GerberPoint from, double middleX, double middleY,
                    GerberPoint to)
{
    // Relative to the start, so that large coordinates lose no precision.
    const double bx = middleX - double(from.x), by = middleY - double(from.y);
    const double cx = double(to.x - from.x), cy = double(to.y - from.y);
    const double d = 2 * (bx * cy - by * cx);
    const double bb = bx * bx + by * by, cc = cx * cx + cy * cy;
    const double centreX = (cy * bb - by * cc) / d;
    const double centreY = (bx * cc - cx * bb) / d;
    // With Y up, a negative turn from start through middle to end is clockwise.
    record.text(d < 0 ? "G02X" : "G03X");
    record.number(to.x);
    record.text("Y");
    record.number(to.y);
    record.text("I");
    record.number(std::int64_t(std::llround(centreX)));
    record.text("J");
    record.number(std::int64_t(std::llround(centreY)));
    record.text("D01*\n");
}
