#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// The kinds of picture file the loader reads, told apart by their first bytes, never by the
// file's name.
enum class PictureKind
{
    Unknown,
    Bitmap,
    Tiff,
    Png,
    Jpeg
};

// Reads the first bytes of a random-access device from its start.
PictureKind detectPictureKind(QIODevice &file);

// The kind as messages name it: "Bitmap", "TIFF", "PNG", "JPEG".
QString pictureKindName(PictureKind kind);

// The format name of Qt's image reader for the kind.
QByteArray imageReaderFormat(PictureKind kind);
