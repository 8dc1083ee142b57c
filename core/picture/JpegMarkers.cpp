#include "picture/PictureContainer.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr uchar MarkerStart = 0xff;
constexpr uchar StartOfScan = 0xda;
constexpr uchar EndOfPicture = 0xd9;
constexpr uchar App0 = 0xe0;
constexpr qint64 JfifDensityBytes = 12; // "JFIF\0", version, units, X and Y density
constexpr int FileEnds = -1;            // in place of a marker
constexpr int NoMarker = -2;

// Markers that stand alone, without a length: TEM and the restart markers.
bool hasNoLength(int marker)
{
    return marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7);
}

// The file's bytes in order from an offset, fetched a block at a time.
class ByteReader
{
public:
    ByteReader(QIODevice &file, qint64 offset) : m_file(file), m_blockStart(offset) {}

    bool next(uchar &byte)
    {
        if (m_at == m_block.size() && !refill())
            return false;
        byte = uchar(m_block[m_at++]);
        return true;
    }

    bool read(void *to, qint64 bytes)
    {
        auto *out = static_cast<uchar *>(to);
        for (qint64 i = 0; i < bytes; ++i)
            if (!next(out[i]))
                return false;
        return true;
    }

    // False when the file ends before `bytes` more bytes.
    bool skip(qint64 bytes)
    {
        const qint64 target = m_blockStart + m_at + bytes;
        if (target > m_file.size())
            return false;
        if (bytes <= m_block.size() - m_at) {
            m_at += bytes;
        } else {
            m_blockStart = target;
            m_block.clear();
            m_at = 0;
        }
        return true;
    }

    // Moves past the next 0xff byte; false when the file ends first.
    bool skipPastMarkerStart()
    {
        for (;;) {
            const char *from = m_block.constData() + m_at;
            const auto *found = static_cast<const char *>(
                std::memchr(from, MarkerStart, size_t(m_block.size() - m_at)));
            if (found) {
                m_at += found - from + 1;
                return true;
            }
            m_at = m_block.size();
            if (!refill())
                return false;
        }
    }

private:
    bool refill()
    {
        m_blockStart += m_block.size();
        m_at = 0;
        m_block.clear();
        if (!m_file.seek(m_blockStart))
            return false;
        m_block = m_file.read(64 * 1024);
        return !m_block.isEmpty();
    }

    QIODevice &m_file;
    qint64 m_blockStart;
    QByteArray m_block;
    qsizetype m_at = 0;
};

// Skips fill bytes after a 0xff and returns the marker, or FileEnds.
int markerCode(ByteReader &bytes)
{
    uchar code = MarkerStart;
    while (code == MarkerStart)
        if (!bytes.next(code))
            return FileEnds;
    return code;
}

// Skips the coded data of a scan, where 0xff 0x00 is a data byte and restart markers may
// stand, and returns the marker that ends it, or FileEnds.
int markerAfterCodedData(ByteReader &bytes)
{
    for (;;) {
        if (!bytes.skipPastMarkerStart())
            return FileEnds;
        const int code = markerCode(bytes);
        if (code != 0 && !hasNoLength(code))
            return code;
    }
}

bool isJfif(const uchar *density)
{
    return std::memcmp(density, "JFIF\0", 5) == 0;
}

std::optional<PictureResolution> jfifResolution(const uchar *density)
{
    const double x = qFromBigEndian<quint16>(density + 8);
    const double y = qFromBigEndian<quint16>(density + 10);
    switch (density[7]) {
    case 1: // dots per inch
        return resolutionFromDensity(x, y, 1);
    case 2: // dots per centimetre
        return resolutionFromDensity(x, y, 2.54);
    default: // 0: the densities give only the pixels' aspect ratio
        return std::nullopt;
    }
}

} // namespace

ContainerScan scanJpegMarkers(QIODevice &file)
{
    ContainerScan scan;
    ByteReader bytes(file, 2); // past the start-of-picture marker
    int pending = NoMarker;    // the marker that ended the last scan's coded data
    bool seenJfif = false;
    for (;;) {
        int marker = pending;
        pending = NoMarker;
        if (marker == NoMarker) {
            uchar start = 0;
            if (!bytes.next(start))
                break;
            if (start != MarkerStart)
                return scan; // stray bytes where a marker belongs: the decoder judges
            marker = markerCode(bytes);
        }
        if (marker == FileEnds)
            break;
        if (marker == EndOfPicture)
            return scan;
        if (hasNoLength(marker))
            continue;
        if (marker < 0xc0)
            return scan;
        uchar length[2];
        if (!bytes.read(length, 2))
            break;
        const qint64 payload = qint64(qFromBigEndian<quint16>(length)) - 2;
        if (payload < 0)
            return scan;
        qint64 skipped = payload;
        if (marker == App0 && !seenJfif && payload >= JfifDensityBytes) {
            uchar density[JfifDensityBytes];
            if (!bytes.read(density, JfifDensityBytes))
                break;
            seenJfif = isJfif(density);
            if (seenJfif)
                scan.resolution = jfifResolution(density);
            skipped -= JfifDensityBytes;
        }
        if (!bytes.skip(skipped))
            break;
        if (marker == StartOfScan)
            pending = markerAfterCodedData(bytes);
    }
    scan.truncated = true;
    return scan;
}
