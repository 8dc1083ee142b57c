#pragma once

#include "picture/PictureResolution.h"

#include <QIODevice>

#include <optional>

// What a PNG, JPEG or TIFF file's own structure tells before a pixel is decoded: whether its
// data runs past the end of the file, and the resolution it states. A structure that looks
// broken in another way is left for the decoder to judge.
struct ContainerScan
{
    bool truncated = false;
    std::optional<PictureResolution> resolution;
};

// Walks the chunks up to IEND.
ContainerScan scanPngChunks(QIODevice &file);
// Walks the marker segments and the coded data between them up to the end-of-picture marker.
ContainerScan scanJpegMarkers(QIODevice &file);
// Reads the first directory and checks that the strips or tiles it lists lie within the file.
ContainerScan scanTiffDirectory(QIODevice &file);

// Reads exactly `bytes` bytes at `offset`; false when the file ends before them.
inline bool readAt(QIODevice &file, qint64 offset, void *to, qint64 bytes)
{
    return offset >= 0 && file.seek(offset) && file.read(static_cast<char *>(to), bytes) == bytes;
}
