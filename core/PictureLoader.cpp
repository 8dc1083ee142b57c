#include "PictureLoader.h"

#include "BitmapHeader.h"
#include "OstrelError.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

#include <array>
#include <cstring>
#include <sys/mman.h>

namespace {

using Bgr = std::array<uchar, 3>;
using PaletteColours = std::array<Bgr, 256>;

OstrelError outOfMemoryError(int width, int height)
{
    return OstrelError(QStringLiteral("Not enough memory to load a picture of %1 x %2 pixels")
                           .arg(width)
                           .arg(height));
}

QImage allocatePicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_BGR888);
    if (picture.isNull())
        throw outOfMemoryError(width, height);
    // A scan spans tens of thousands of 4 KiB pages, and faulting each one in is most of the
    // load time on some machines: ask for 2 MiB pages while the memory is still untouched.
    const auto pageSize = quintptr(2) << 20;
    const auto first = (quintptr(picture.bits()) + pageSize - 1) & ~(pageSize - 1);
    const auto end = (quintptr(picture.bits()) + quintptr(picture.sizeInBytes())) & ~(pageSize - 1);
    if (end > first)
        madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
    return picture;
}

// Row storage past the pixels is never read, but is kept zero so that equal pictures have
// equal bytes.
void clearRowPadding(uchar *row, int width, qsizetype bytesPerLine)
{
    std::memset(row + 3 * qsizetype(width), 0, bytesPerLine - 3 * qsizetype(width));
}

// Indexes past the palette are black, except index 1 of a 1-bit picture with a single entry,
// which is white: the colours that Qt's conversion of an indexed picture gives.
PaletteColours paletteColours(const BitmapHeader &header)
{
    PaletteColours colours{};
    for (int index = 0; index < header.palette.size(); ++index) {
        const QRgb colour = header.palette[index];
        colours[index] = {uchar(qBlue(colour)), uchar(qGreen(colour)), uchar(qRed(colour))};
    }
    if (header.bitCount == 1 && header.palette.size() == 1)
        colours[1] = {255, 255, 255};
    return colours;
}

void putColour(uchar *pixel, const Bgr &colour)
{
    std::memcpy(pixel, colour.data(), 3);
}

// Palette index of pixel x in a stored row of 1, 4 or 8 bits per pixel, leftmost pixel in the
// high bits of a byte.
int storedIndex(const uchar *row, int x, int bitCount)
{
    const qsizetype bit = qsizetype(x) * bitCount;
    return (row[bit / 8] >> (8 - bitCount - bit % 8)) & ((1 << bitCount) - 1);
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

// Qt's default limit (128 MB) refuses a 600 dpi A4 scan, which its reader holds at 32 bits per
// pixel; the header check already keeps pictures within the largest size the reader accepts.
void allowLargestPicture()
{
    const int megabytes = int(BitmapHeader::MaxPixels * 4 / (1024 * 1024));
    const int limit = QImageReader::allocationLimit();
    if (limit != 0 && limit < megabytes)
        QImageReader::setAllocationLimit(megabytes);
}

// The layouts without a direct path: 16-bit pixels and 32-bit pixels with other channel masks.
QImage readWithQt(QIODevice &file, const BitmapHeader &header)
{
    allowLargestPicture();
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

QImage loadPicture(QIODevice &file)
{
    const BitmapHeader header = BitmapHeader::read(file);
    if (header.isRunLength())
        return decodeRunLength(file, header);
    if (header.bitCount <= 8 || header.bitCount == 24 ||
        (header.bitCount == 32 && hasPlainRgbMasks(header)))
        return readStoredRows(file, header);
    return readWithQt(file, header);
}

QImage loadPicture(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw OstrelError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    return loadPicture(file);
}
