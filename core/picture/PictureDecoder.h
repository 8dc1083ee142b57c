#pragma once

#include "picture/LoadedPicture.h"
#include "picture/PictureKind.h"

class QIODevice;

// Reads a TIFF (first page), PNG or JPEG file through Qt's image reader into a Format_BGR888
// picture (row 0 on top, alpha over white) with the resolution the file states. Throws
// OstrelError with a message for the user when the file cannot be used.
LoadedPicture decodePicture(QIODevice &file, PictureKind kind);
