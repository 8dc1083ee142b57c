#include "picture/PictureContainer.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr qint64 SignatureBytes = 8;
constexpr qint64 ChunkHeadBytes = 8; // length and type
constexpr qint64 CrcBytes = 4;
constexpr quint8 UnitMetre = 1;

bool isChunkType(const char *type)
{
    for (int i = 0; i < 4; ++i) {
        const char c = type[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

} // namespace

ContainerScan scanPngChunks(QIODevice &file)
{
    ContainerScan scan;
    const qint64 fileSize = file.size();
    qint64 at = SignatureBytes;
    for (bool first = true;; first = false) {
        char head[ChunkHeadBytes];
        if (!readAt(file, at, head, ChunkHeadBytes)) {
            scan.truncated = true;
            return scan;
        }
        const quint32 length = qFromBigEndian<quint32>(head);
        const char *type = head + 4;
        if (length > 0x7fffffff || !isChunkType(type) ||
            (first && std::memcmp(type, "IHDR", 4) != 0))
            return scan;
        // The end mark is whole without its checksum: every byte of the picture came before it.
        if (std::memcmp(type, "IEND", 4) == 0)
            return scan;
        const qint64 end = at + ChunkHeadBytes + length + CrcBytes;
        if (end > fileSize) {
            scan.truncated = true;
            return scan;
        }
        uchar density[9];
        if (std::memcmp(type, "pHYs", 4) == 0 && length == sizeof density &&
            readAt(file, at + ChunkHeadBytes, density, sizeof density) && density[8] == UnitMetre)
            scan.resolution = resolutionFromDensity(qFromBigEndian<quint32>(density),
                                                    qFromBigEndian<quint32>(density + 4), 0.0254);
        at = end;
    }
}
