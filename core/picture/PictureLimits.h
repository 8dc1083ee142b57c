#pragma once

#include "OstrelError.h"

#include <climits>

// Qt's bitmap reader holds at most 16384 x 16384 pixels (a 1200 dpi A4 scan has 139 million),
// and every kind of picture keeps to the same limit.
namespace PictureLimits {

constexpr int MaxSide = 16384;
constexpr qint64 MaxPixels = qint64(MaxSide) * MaxSide;
// A longer row does not fit a QImage row at 32 bits per pixel.
constexpr int MaxWidth = (INT_MAX - 31) / 32;

inline bool exceeded(qint64 width, qint64 height)
{
    return width > MaxWidth || width * height > MaxPixels;
}

} // namespace PictureLimits

// Raises the allocation limit of Qt's image readers, which refuses a 600 dpi A4 scan at 32 bits
// per pixel by default, so that every picture within the limits loads at up to 64 bits per pixel.
void allowLargestPictures();

// The messages for a file that cannot be loaded; `kind` names it as the user knows it ("Bitmap",
// "PNG", ...). The caller puts the file name in front.
OstrelError invalidPictureError(const QString &kind);
OstrelError truncatedPictureError(const QString &kind);
OstrelError tooLargePictureError(const QString &kind, qint64 width, qint64 height);
OstrelError outOfMemoryError(qint64 width, qint64 height);
