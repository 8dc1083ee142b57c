#pragma once

#include "OstrelError.h"

#include <QList>
#include <QRgb>

class QIODevice;

// What a Windows bitmap file says about its picture, checked against the size of the file
// before a single pixel is read, so that a hostile header cannot make the reader allocate
// or read beyond what the file holds.
struct BitmapHeader
{
    enum Compression : quint32
    {
        Uncompressed = 0,
        Rle8 = 1,
        Rle4 = 2,
        BitFields = 3
    };

    qint64 fileSize = 0;
    qint64 pixelOffset = 0; // first byte of the stored rows or of the RLE stream
    quint32 infoSize = 0;
    int width = 0;
    int height = 0; // positive; topDown tells the order of the stored rows
    bool topDown = false;
    int bitCount = 0;
    quint32 compression = Uncompressed;
    // Channel masks as the pixels are decoded (the fixed ones for uncompressed 16/24/32 bits).
    quint32 redMask = 0;
    quint32 greenMask = 0;
    quint32 blueMask = 0;
    QList<QRgb> palette; // 1, 4 and 8 bits per pixel only
    // As the header states them: 0 (or less) when it states none, and always in OS/2 1.x.
    qint32 xPixelsPerMetre = 0;
    qint32 yPixelsPerMetre = 0;

    bool isRunLength() const { return compression == Rle8 || compression == Rle4; }
    // Bytes of one stored uncompressed row, padded to a multiple of four.
    qint64 rowBytes() const { return (qint64(width) * bitCount + 31) / 32 * 4; }
    // Picture row (0 on top) of the n-th row in file order.
    int pictureRow(int storedRow) const { return topDown ? storedRow : height - 1 - storedRow; }

    // Reads and checks the headers and palette of a random-access device from its start.
    // Throws OstrelError when the file is not a usable bitmap.
    static BitmapHeader read(QIODevice &file);
};

// The error for every file that is not a well-formed Windows bitmap.
OstrelError invalidBitmapError();
