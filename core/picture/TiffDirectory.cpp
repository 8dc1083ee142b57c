#include "picture/PictureContainer.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>

namespace {

enum Tag : quint16
{
    StripOffsets = 273,
    StripByteCounts = 279,
    XResolution = 282,
    YResolution = 283,
    ResolutionUnit = 296,
    TileOffsets = 324,
    TileByteCounts = 325
};

enum Type : quint16
{
    Short = 3,
    Long = 4,
    Rational = 5,
    Long8 = 16
};

enum Unit : quint64
{
    NoUnit = 1,
    Inch = 2,
    Centimetre = 3
};

// More entries than any real directory has, and more strips than a picture within the limits
// is cut into; beyond them the decoder judges.
constexpr quint64 MostEntries = 4096;
constexpr quint64 MostStrips = quint64(1) << 20;

int typeBytes(quint16 type)
{
    switch (type) {
    case Short:
        return 2;
    case Long:
        return 4;
    case Rational:
    case Long8:
        return 8;
    default:
        return 0;
    }
}

struct Entry
{
    quint16 tag = 0;
    quint16 type = 0;
    quint64 count = 0;
    const uchar *value = nullptr; // the value field: the values themselves or their offset
};

// A classic TIFF or a BigTIFF file in either byte order.
class TiffFile
{
public:
    TiffFile(QIODevice &file, bool bigEndian, bool bigTiff)
        : m_file(file), m_bigEndian(bigEndian), m_bigTiff(bigTiff)
    {
    }

    qint64 offsetBytes() const { return m_bigTiff ? 8 : 4; }
    qint64 countBytes() const { return m_bigTiff ? 8 : 2; }
    qint64 entryBytes() const { return m_bigTiff ? 20 : 12; }

    quint64 number(const uchar *bytes, qint64 size) const
    {
        quint64 value = 0;
        for (qint64 i = 0; i < size; ++i)
            value |= quint64(bytes[m_bigEndian ? size - 1 - i : i]) << (8 * i);
        return value;
    }

    Entry entry(const uchar *bytes) const
    {
        const qint64 countSize = m_bigTiff ? 8 : 4;
        return {quint16(number(bytes, 2)), quint16(number(bytes + 2, 2)),
                number(bytes + 4, countSize), bytes + 4 + countSize};
    }

    // The bytes of an entry's values; false when they lie past the end of the file.
    bool values(const Entry &entry, QByteArray &bytes) const
    {
        if (entry.count > quint64(m_file.size()))
            return false;
        const qint64 size = qint64(entry.count) * typeBytes(entry.type);
        if (size <= offsetBytes()) {
            bytes = QByteArray(reinterpret_cast<const char *>(entry.value), size);
            return true;
        }
        const quint64 offset = number(entry.value, offsetBytes());
        if (offset > quint64(m_file.size()) || quint64(size) > m_file.size() - offset)
            return false;
        bytes.resize(size);
        return readAt(m_file, qint64(offset), bytes.data(), size);
    }

    quint64 valueAt(const QByteArray &bytes, quint16 type, qsizetype index) const
    {
        const int size = typeBytes(type);
        return number(reinterpret_cast<const uchar *>(bytes.constData()) + index * size, size);
    }

private:
    QIODevice &m_file;
    bool m_bigEndian;
    bool m_bigTiff;
};

bool isCount(quint16 type)
{
    return type == Short || type == Long || type == Long8;
}

// The entries of the first directory that tell where the pixels are and how dense they are.
struct Directory
{
    std::optional<Entry> stripOffsets, stripByteCounts, tileOffsets, tileByteCounts;
    std::optional<Entry> xResolution, yResolution, resolutionUnit;

    void take(const Entry &entry)
    {
        std::optional<Entry> *slot = nullptr;
        switch (entry.tag) {
        case StripOffsets:
            slot = &stripOffsets;
            break;
        case StripByteCounts:
            slot = &stripByteCounts;
            break;
        case TileOffsets:
            slot = &tileOffsets;
            break;
        case TileByteCounts:
            slot = &tileByteCounts;
            break;
        case XResolution:
            slot = &xResolution;
            break;
        case YResolution:
            slot = &yResolution;
            break;
        case ResolutionUnit:
            slot = &resolutionUnit;
            break;
        default:
            return;
        }
        if (!*slot)
            *slot = entry;
    }
};

// False when a strip or tile listed by the two entries ends past the end of the file.
bool piecesWithinFile(const TiffFile &tiff, const std::optional<Entry> &offsets,
                      const std::optional<Entry> &byteCounts, quint64 fileSize)
{
    if (!offsets || !byteCounts || !isCount(offsets->type) || !isCount(byteCounts->type) ||
        offsets->count > MostStrips || byteCounts->count > MostStrips)
        return true;
    QByteArray starts, sizes;
    if (!tiff.values(*offsets, starts) || !tiff.values(*byteCounts, sizes))
        return false;
    const auto pieces = qsizetype(std::min(offsets->count, byteCounts->count));
    for (qsizetype i = 0; i < pieces; ++i) {
        const quint64 start = tiff.valueAt(starts, offsets->type, i);
        const quint64 size = tiff.valueAt(sizes, byteCounts->type, i);
        if (start > fileSize || size > fileSize - start)
            return false;
    }
    return true;
}

std::optional<double> rational(const TiffFile &tiff, const std::optional<Entry> &entry)
{
    QByteArray bytes;
    if (!entry || entry->type != Rational || entry->count != 1 || !tiff.values(*entry, bytes))
        return std::nullopt;
    const auto *parts = reinterpret_cast<const uchar *>(bytes.constData());
    return double(tiff.number(parts, 4)) / double(tiff.number(parts + 4, 4));
}

std::optional<PictureResolution> resolution(const TiffFile &tiff, const Directory &directory)
{
    const auto dotsX = rational(tiff, directory.xResolution);
    const auto dotsY = rational(tiff, directory.yResolution);
    quint64 unit = Inch; // when the tag is missing
    const auto &unitEntry = directory.resolutionUnit;
    QByteArray unitBytes;
    if (unitEntry && unitEntry->count == 1 && isCount(unitEntry->type) &&
        tiff.values(*unitEntry, unitBytes))
        unit = tiff.valueAt(unitBytes, unitEntry->type, 0);
    if (!dotsX || !dotsY || (unit != Inch && unit != Centimetre))
        return std::nullopt;
    return resolutionFromDensity(*dotsX, *dotsY, unit == Inch ? 1 : 2.54);
}

} // namespace

ContainerScan scanTiffDirectory(QIODevice &file)
{
    ContainerScan scan;
    const quint64 fileSize = quint64(file.size());
    uchar head[16];
    if (!readAt(file, 0, head, 8)) {
        scan.truncated = true;
        return scan;
    }
    const bool bigEndian = head[0] == 'M';
    const bool bigTiff = head[bigEndian ? 3 : 2] == 43;
    const TiffFile tiff(file, bigEndian, bigTiff);
    if (bigTiff && !readAt(file, 8, head + 8, 8)) {
        scan.truncated = true;
        return scan;
    }
    if (bigTiff && (tiff.number(head + 4, 2) != 8 || tiff.number(head + 6, 2) != 0))
        return scan;
    const quint64 start = tiff.number(head + (bigTiff ? 8 : 4), tiff.offsetBytes());

    uchar countBytes[8];
    if (start > fileSize || !readAt(file, qint64(start), countBytes, tiff.countBytes())) {
        scan.truncated = true;
        return scan;
    }
    const quint64 count = tiff.number(countBytes, tiff.countBytes());
    if (count == 0 || count > MostEntries)
        return scan;
    QByteArray entries(qsizetype(count * tiff.entryBytes()), Qt::Uninitialized);
    if (!readAt(file, qint64(start) + tiff.countBytes(), entries.data(), entries.size())) {
        scan.truncated = true;
        return scan;
    }

    Directory directory;
    for (quint64 i = 0; i < count; ++i)
        directory.take(tiff.entry(reinterpret_cast<const uchar *>(entries.constData()) +
                                  i * tiff.entryBytes()));
    scan.truncated =
        !piecesWithinFile(tiff, directory.stripOffsets, directory.stripByteCounts, fileSize) ||
        !piecesWithinFile(tiff, directory.tileOffsets, directory.tileByteCounts, fileSize);
    scan.resolution = resolution(tiff, directory);
    return scan;
}
