#pragma once

#include "colour/TraceColour.h"

#include <QImage>
#include <QList>
#include <QSize>

// A dense, board-like test picture made the same way every time: tracks at several widths and
// angles, round and square pads, two copper pours, text-like blobs, and noise pixels of a few
// thousand other colours. The content is laid out on a 600 dpi A4 page and scaled to the size
// asked for, so every size shows the same board.
namespace BoardPicture {

// Changes whenever the drawing changes, so that stored pictures are made again.
constexpr int version = 1;

constexpr QSize a4At600Dpi{4960, 7016};

// Format_BGR888.
QImage draw(QSize size);

// The four colours of copper.
QList<TraceColour> copperColours();

// Colours that occur only as scattered noise pixels.
QList<TraceColour> noiseColours();

} // namespace BoardPicture
