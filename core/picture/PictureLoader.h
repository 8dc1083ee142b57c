#pragma once

#include "picture/LoadedPicture.h"

#include <QImage>
#include <QString>

class QIODevice;

// Reads a Windows bitmap, TIFF (its first page), PNG or JPEG file, told apart by their first
// bytes. Transparent pixels are composited onto white. Throws OstrelError with a message for the
// user when the file cannot be used; the message does not name the file.
LoadedPicture loadPictureFile(const QString &fileName);

// The same from an open random-access device, read from its start.
LoadedPicture loadPictureFile(QIODevice &file);

// The picture alone.
QImage loadPicture(const QString &fileName);
QImage loadPicture(QIODevice &file);
