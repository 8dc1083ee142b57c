#pragma once

#include "formats/RecordWriter.h"

#include <cstdint>

// A position in a Gerber file's units (nanometres under %FSLAX46Y46*% and %MOMM*%), Y up.
struct GerberPoint
{
    std::int64_t x;
    std::int64_t y;
};

// The draw of a circular arc from `from` (the current point) through `middle` to `to`: G02
// (clockwise) or G03 with the end's coordinates and the centre as I and J offsets from the start,
// then D01. The file must be in multi-quadrant mode (G75) and a straight draw after it needs G01
// again. `middle` may lie off the grid: only the centre it gives is rounded.
void writeGerberArc(RecordWriter &record, GerberPoint from, double middleX, double middleY,
                    GerberPoint to);
