#include "picture/PictureLimits.h"

#include <QImageReader>

void allowLargestPictures()
{
    const int megabytes = int(PictureLimits::MaxPixels * 8 / (1024 * 1024));
    const int limit = QImageReader::allocationLimit();
    if (limit != 0 && limit < megabytes)
        QImageReader::setAllocationLimit(megabytes);
}

OstrelError invalidPictureError(const QString &kind)
{
    return OstrelError(QStringLiteral("%1 image is not valid").arg(kind));
}

OstrelError truncatedPictureError(const QString &kind)
{
    return OstrelError(QStringLiteral("%1 image is truncated").arg(kind));
}

OstrelError tooLargePictureError(const QString &kind, qint64 width, qint64 height)
{
    // Name the limit the picture passed: a row's length, or the number of pixels.
    const QString limit =
        width > PictureLimits::MaxWidth
            ? QStringLiteral("a row holds at most %1 pixels").arg(PictureLimits::MaxWidth)
            : QStringLiteral("a picture holds at most %1 pixels, as %2 x %2 does")
                  .arg(PictureLimits::MaxPixels)
                  .arg(PictureLimits::MaxSide);
    return OstrelError(QStringLiteral("%1 image is too large to load: %2 x %3 pixels (%4)")
                           .arg(kind)
                           .arg(width)
                           .arg(height)
                           .arg(limit));
}

OstrelError outOfMemoryError(qint64 width, qint64 height)
{
    return OstrelError(QStringLiteral("Not enough memory to load a picture of %1 x %2 pixels")
                           .arg(width)
                           .arg(height));
}
