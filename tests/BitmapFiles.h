#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRgb>
#include <QString>

#include <array>
#include <optional>

// A Windows bitmap file of any layout, written field by field, so that a test can build every
// standard layout and break any field on purpose.
struct BitmapFile
{
    quint32 infoSize = 40; // 12, 40, 64, 108, 124, or anything else to break the file
    qint32 width = 1;
    qint32 height = 1; // negative for rows stored top first
    quint16 planes = 1;
    quint16 bitCount = 24;
    quint32 compression = 0;
    quint32 colourCount = 0;        // as written; 0 means the full palette of the depth
    qint32 xPixelsPerMetre = 23622; // 600 dpi; not in a 12-byte header
    qint32 yPixelsPerMetre = 23622;
    QList<QRgb> palette; // written after the header, 3 bytes an entry in a 12-byte header
    // Red, green, blue, alpha: inside a header of 52 bytes or more, else red, green and blue
    // right after the header.
    std::optional<std::array<quint32, 4>> masks;
    std::optional<qint64> pixelOffset; // default: right after the palette
    QByteArray pixels;                 // stored rows or RLE stream, as they are

    // File and info headers, masks and palette for a file with this many pixel bytes.
    QByteArray headers(qint64 pixelBytes) const;
    QByteArray bytes() const { return headers(pixels.size()) + pixels; }
    void save(const QString &path) const;
};

// Packs pixel values (palette indexes, or whole pixels little-endian) into stored rows of the
// given depth, each padded to four bytes. Rows are given top first and stored bottom first
// unless topDown.
QByteArray packRows(const QList<QList<quint32>> &rowsTopFirst, int bitCount, bool topDown = false);

// Writes a picture as a plain 24-bit bitmap (40-byte header, rows bottom first), streaming it
// row by row so that scan-sized pictures need no second copy.
void writeBitmap24(const QImage &picture, const QString &path);
