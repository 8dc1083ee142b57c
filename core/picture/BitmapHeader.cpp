#include "picture/BitmapHeader.h"

#include "picture/PictureLimits.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <climits>

namespace {

constexpr qint64 FileHeaderBytes = 14;
constexpr qint64 LargestInfoBytes = 124;
constexpr qint64 MaskBytes = 12;

quint16 le16(const char *bytes)
{
    return qFromLittleEndian<quint16>(bytes);
}

quint32 le32(const char *bytes)
{
    return qFromLittleEndian<quint32>(bytes);
}

// OS/2 1.x, Windows 3 (BITMAPINFOHEADER), OS/2 2.x, V4 and V5. Qt's reader takes any other size
// for the 12-byte header and reads garbage, so those are refused here.
bool isKnownInfoSize(quint32 size)
{
    return size == 12 || size == 40 || size == 64 || size == 108 || size == 124;
}

bool isKnownBitCount(int bitCount)
{
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
           bitCount == 32;
}

bool compressionFits(quint32 compression, int bitCount)
{
    switch (compression) {
    case BitmapHeader::Uncompressed:
        return true;
    case BitmapHeader::Rle8:
        return bitCount == 8;
    case BitmapHeader::Rle4:
        return bitCount == 4;
    case BitmapHeader::BitFields:
        return bitCount == 16 || bitCount == 32;
    default:
        return false;
    }
}

} // namespace

OstrelError invalidBitmapError()
{
    return invalidPictureError(QStringLiteral("Bitmap"));
}

BitmapHeader BitmapHeader::read(QIODevice &file)
{
    BitmapHeader header;
    header.fileSize = file.size();
    if (file.isSequential() || !file.seek(0))
        throw invalidBitmapError();

    const QByteArray head = file.read(FileHeaderBytes + LargestInfoBytes + MaskBytes);
    if (head.size() < FileHeaderBytes + 4 || !head.startsWith("BM"))
        throw invalidBitmapError();
    const qint32 dataOffset = qint32(le32(head.constData() + 10));
    header.infoSize = le32(head.constData() + FileHeaderBytes);
    if (!isKnownInfoSize(header.infoSize) || head.size() < FileHeaderBytes + header.infoSize)
        throw invalidBitmapError();

    const char *info = head.constData() + FileHeaderBytes;
    qint64 signedHeight = 0;
    int planes = 0;
    quint32 colourCount = 0;
    if (header.infoSize == 12) {
        // Signed, as Qt's reader takes them.
        header.width = qint16(le16(info + 4));
        signedHeight = qint16(le16(info + 6));
        planes = le16(info + 8);
        header.bitCount = le16(info + 10);
    } else {
        header.width = qint32(le32(info + 4));
        signedHeight = qint32(le32(info + 8));
        planes = le16(info + 12);
        header.bitCount = le16(info + 14);
        header.compression = le32(info + 16);
        header.xPixelsPerMetre = qint32(le32(info + 24));
        header.yPixelsPerMetre = qint32(le32(info + 28));
        colourCount = le32(info + 32);
    }
    if (planes != 1 || !isKnownBitCount(header.bitCount) ||
        !compressionFits(header.compression, header.bitCount))
        throw invalidBitmapError();
    if (header.width <= 0 || signedHeight == 0 || signedHeight == INT_MIN)
        throw invalidBitmapError();
    header.topDown = signedHeight < 0;
    header.height = int(std::abs(signedHeight));
    if (PictureLimits::exceeded(header.width, header.height))
        throw tooLargePictureError(QStringLiteral("Bitmap"), header.width, header.height);

    qint64 position = FileHeaderBytes + header.infoSize;
    if (header.compression == BitFields) {
        const char *masks = info + 40;
        if (header.infoSize < 108) {
            masks = head.constData() + position;
            position += MaskBytes;
            if (head.size() < position)
                throw invalidBitmapError();
        }
        header.redMask = le32(masks);
        header.greenMask = le32(masks + 4);
        header.blueMask = le32(masks + 8);
    } else if (header.bitCount == 16) {
        header.redMask = 0x7c00;
        header.greenMask = 0x03e0;
        header.blueMask = 0x001f;
    } else if (header.bitCount > 16) {
        header.redMask = 0xff0000;
        header.greenMask = 0x00ff00;
        header.blueMask = 0x0000ff;
    }

    if (header.bitCount <= 8) {
        const quint32 entries = colourCount ? colourCount : 1u << header.bitCount;
        const qint64 entryBytes = header.infoSize == 12 ? 3 : 4;
        if (entries > 256 || position + entries * entryBytes >= header.fileSize)
            throw invalidBitmapError();
        if (!file.seek(position))
            throw invalidBitmapError();
        const QByteArray table = file.read(entries * entryBytes);
        if (table.size() != entries * entryBytes)
            throw invalidBitmapError();
        header.palette.reserve(entries);
        for (qint64 at = 0; at < table.size(); at += entryBytes) {
            const auto *entry = reinterpret_cast<const uchar *>(table.constData() + at);
            header.palette.append(qRgb(entry[2], entry[1], entry[0]));
        }
        position += table.size();
    }

    // Like Qt's reader, an offset that points back into the headers means "right after them".
    if (dataOffset < 0 || dataOffset > header.fileSize)
        throw invalidBitmapError();
    header.pixelOffset = std::max<qint64>(dataOffset, position);
    const qint64 available = header.fileSize - header.pixelOffset;
    if (header.isRunLength() ? available <= 0 : header.rowBytes() * header.height > available)
        throw invalidBitmapError();
    return header;
}
