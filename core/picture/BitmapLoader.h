#pragma once

#include "picture/BitmapHeader.h"

#include <QImage>

class QIODevice;

// Reads the pixels of a Windows bitmap whose header was read and checked into a Format_BGR888
// picture (row 0 on top). Throws OstrelError when the pixels cannot be used.
QImage loadBitmap(QIODevice &file, const BitmapHeader &header);
