#include "picture/BitmapLoader.h"

#include "picture/PictureBuffer.h"
#include "picture/PictureLimits.h"

#include <QIODevice>
#include <QImageReader>

#include <algorithm>
#include <cstring>

namespace {

// Indexes past the palette are black, except index 1 of a 1-bit picture with a single entry,
// which is white: the colours that Qt's conversion of an indexed picture gives.
PaletteColours paletteColours(const BitmapHeader &header)
{
    PaletteColours colours = bgrColours(header.palette);
    if (header.bitCount == 1 && header.palette.size() == 1)
        colours[1] = {255, 255, 255};
    return colours;
}

bool hasPlainRgbMasks(const BitmapHeader &header)
{
    return header.redMask == 0xff0000 && header.greenMask == 0x00ff00 &&
           header.blueMask == 0x0000ff;
}

// Uncompressed rows are read one at a time straight into the picture: the file is never held
// whole and there is no 32-bit intermediate, so a scan needs little more than its 24-bit size.
QImage readStoredRows(QIODevice &file, const BitmapHeader &header)
{
    QImage picture = allocatePicture(header.width, header.height);
    const PaletteColours colours = paletteColours(header);
    const int width = header.width;
    const qint64 rowBytes = header.rowBytes();
    // 24-bit rows are stored exactly as the picture keeps them, padding included.
    const bool direct = header.bitCount == 24;
    Q_ASSERT(!direct || rowBytes == picture.bytesPerLine());
    QByteArray storedRow(direct ? 0 : rowBytes, Qt::Uninitialized);
    if (!file.seek(header.pixelOffset))
        throw invalidBitmapError();
    for (int stored = 0; stored < header.height; ++stored) {
        uchar *row = picture.scanLine(header.pictureRow(stored));
        auto *source = direct ? row : reinterpret_cast<uchar *>(storedRow.data());
        if (file.read(reinterpret_cast<char *>(source), rowBytes) != rowBytes)
            throw invalidBitmapError();
        if (header.bitCount == 32) {
            for (int x = 0; x < width; ++x)
                std::memcpy(row + 3 * qsizetype(x), source + 4 * qsizetype(x), 3);
        } else if (header.bitCount <= 8) {
            for (int x = 0; x < width; ++x)
                putColour(row + 3 * qsizetype(x), colours[storedIndex(source, x, header.bitCount)]);
        }
        clearRowPadding(row, width, picture.bytesPerLine());
    }
    return picture;
}

// The bytes of an RLE stream, fetched from the file a block at a time.
class RunLengthStream
{
public:
    RunLengthStream(QIODevice &file, qint64 remaining) : m_file(file), m_remaining(remaining) {}

    bool next(uchar &byte)
    {
        if (m_at == m_block.size() && !refill())
            return false;
        byte = uchar(m_block[m_at++]);
        return true;
    }

    // A byte that the command under way needs: the stream ending here is a broken file.
    uchar take()
    {
        uchar byte = 0;
        if (!next(byte))
            throw invalidBitmapError();
        return byte;
    }

private:
    bool refill()
    {
        m_block = m_file.read(std::min<qint64>(m_remaining, 64 * 1024));
        m_remaining -= m_block.size();
        m_at = 0;
        return !m_block.isEmpty();
    }

    QIODevice &m_file;
    qint64 m_remaining;
    QByteArray m_block;
    qsizetype m_at = 0;
};

// Decodes RLE8 and RLE4 here rather than in Qt's reader, which leaves skipped pixels
// uninitialised and lets runs spill into the neighbouring row. Pixels that the stream skips
// (a delta, an early end of line or of picture) keep palette entry 0, runs past the right edge
// are cut there, and a stream that stops inside the picture without an end mark is invalid.
QImage decodeRunLength(QIODevice &file, const BitmapHeader &header)
{
    QImage picture = allocatePicture(header.width, header.height);
    const PaletteColours colours = paletteColours(header);
    const int width = header.width;
    for (int y = 0; y < header.height; ++y) {
        uchar *row = picture.scanLine(y);
        for (int x = 0; x < width; ++x)
            putColour(row + 3 * qsizetype(x), colours[0]);
        clearRowPadding(row, width, picture.bytesPerLine());
    }
    if (!file.seek(header.pixelOffset))
        throw invalidBitmapError();

    const bool fourBits = header.compression == BitmapHeader::Rle4;
    RunLengthStream stream(file, header.fileSize - header.pixelOffset);
    qint64 x = 0;
    int y = 0;
    uchar *row = picture.scanLine(header.pictureRow(0));
    const auto put = [&](int index) {
        if (x < width)
            putColour(row + 3 * x, colours[index]);
        ++x;
    };
    uchar count = 0;
    bool ended = false;
    while (!ended && y < header.height && stream.next(count)) {
        const uchar value = stream.take();
        if (count > 0) {
            for (int i = 0; i < count; ++i)
                put(!fourBits ? value : i % 2 ? value & 15 : value >> 4);
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            ++y;
            break;
        case 1: // end of picture
            ended = true;
            break;
        case 2: // delta: right, then up
            x += stream.take();
            y += stream.take();
            break;
        default: { // absolute run, padded to a 16-bit boundary
            uchar packed = 0;
            for (int i = 0; i < value; ++i) {
                if (!fourBits)
                    put(stream.take());
                else if (i % 2 == 0)
                    put((packed = stream.take()) >> 4);
                else
                    put(packed & 15);
            }
            const int runBytes = fourBits ? (value + 1) / 2 : value;
            if (runBytes % 2)
                stream.take();
            break;
        }
        }
        if (y < header.height)
            row = picture.scanLine(header.pictureRow(y));
    }
    const bool complete = ended || y >= header.height || (y == header.height - 1 && x >= width);
    if (!complete)
        throw invalidBitmapError();
    return picture;
}

// The layouts without a direct path: 16-bit pixels and 32-bit pixels with other channel masks.
QImage readWithQt(QIODevice &file, const BitmapHeader &header)
{
    allowLargestPictures();
    if (!file.seek(0))
        throw invalidBitmapError();
    QImageReader reader(&file, "bmp");
    reader.setAutoDetectImageFormat(false);
    QImage picture;
    if (!reader.read(&picture))
        throw invalidBitmapError();
    picture.convertTo(QImage::Format_BGR888);
    if (picture.isNull())
        throw outOfMemoryError(header.width, header.height);
    for (int y = 0; y < picture.height(); ++y)
        clearRowPadding(picture.scanLine(y), picture.width(), picture.bytesPerLine());
    return picture;
}

} // namespace

QImage loadBitmap(QIODevice &file, const BitmapHeader &header)
{
    if (header.isRunLength())
        return decodeRunLength(file, header);
    if (header.bitCount <= 8 || header.bitCount == 24 ||
        (header.bitCount == 32 && hasPlainRgbMasks(header)))
        return readStoredRows(file, header);
    return readWithQt(file, header);
}
