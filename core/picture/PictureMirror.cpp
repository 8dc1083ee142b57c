#include "picture/PictureMirror.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

void mirrorHorizontally(QImage &picture)
{
    Q_ASSERT(picture.format() == QImage::Format_BGR888);
    const int width = picture.width();
    if (width == 0 || picture.height() == 0)
        return;
    for (int r = 0; r < picture.height(); ++r) {
        uchar *row = picture.scanLine(r);
        // The middle pixel of an odd width is exchanged with itself.
        for (int k = 0; k <= (width - 1) / 2; ++k) {
            uchar *left = row + 3 * qsizetype(k);
            std::swap_ranges(left, left + 3, row + 3 * qsizetype(width - 1 - k));
        }
    }
}

void mirrorVertically(QImage &picture)
{
    Q_ASSERT(picture.format() == QImage::Format_BGR888);
    const int height = picture.height();
    if (picture.width() == 0 || height == 0)
        return;
    const qsizetype pixelBytes = 3 * qsizetype(picture.width());
    QByteArray scratch(pixelBytes, Qt::Uninitialized);
    for (int k = 0; k <= (height - 1) / 2; ++k) {
        uchar *upper = picture.scanLine(k);
        uchar *lower = picture.scanLine(height - 1 - k);
        std::memcpy(scratch.data(), upper, pixelBytes);
        // memmove: the middle row of an odd height is its own partner.
        std::memmove(upper, lower, pixelBytes);
        std::memcpy(lower, scratch.constData(), pixelBytes);
    }
}
