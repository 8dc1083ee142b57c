#pragma once

#include <QImage>
#include <QList>

#include <array>
#include <cstring>

// A picture whose memory is not touched yet, with 2 MiB pages asked for. Throws OstrelError when
// there is not enough memory.
QImage allocatePicture(int width, int height, QImage::Format format = QImage::Format_BGR888);

// Row storage past the pixels of a Format_BGR888 row is never read, but is kept zero so that
// equal pictures have equal bytes.
inline void clearRowPadding(uchar *row, int width, qsizetype bytesPerLine)
{
    std::memset(row + 3 * qsizetype(width), 0, bytesPerLine - 3 * qsizetype(width));
}

using Bgr = std::array<uchar, 3>;
using PaletteColours = std::array<Bgr, 256>;

// Up to 256 colours as Format_BGR888 stores them; entries past the list are black.
PaletteColours bgrColours(const QList<QRgb> &colours);

inline void putColour(uchar *pixel, const Bgr &colour)
{
    std::memcpy(pixel, colour.data(), 3);
}

// Palette index of pixel x in a row of 1, 2, 4 or 8 bits per pixel, leftmost pixel in the high
// bits of a byte.
inline int storedIndex(const uchar *row, int x, int bitCount)
{
    const qsizetype bit = qsizetype(x) * bitCount;
    return (row[bit / 8] >> (8 - bitCount - bit % 8)) & ((1 << bitCount) - 1);
}
