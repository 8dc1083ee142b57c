#include "picture/PictureBuffer.h"

#include "picture/PictureLimits.h"

#include <algorithm>
#include <sys/mman.h>

QImage allocatePicture(int width, int height, QImage::Format format)
{
    QImage picture(width, height, format);
    if (picture.isNull())
        throw outOfMemoryError(width, height);
    // A scan spans tens of thousands of 4 KiB pages, and faulting each one in is most of the
    // load time on some machines: ask for 2 MiB pages while the memory is still untouched.
    const auto pageSize = quintptr(2) << 20;
    const auto first = (quintptr(picture.bits()) + pageSize - 1) & ~(pageSize - 1);
    const auto end = (quintptr(picture.bits()) + quintptr(picture.sizeInBytes())) & ~(pageSize - 1);
    if (end > first)
        madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
    return picture;
}

PaletteColours bgrColours(const QList<QRgb> &colours)
{
    PaletteColours table{};
    for (qsizetype index = 0; index < std::min<qsizetype>(colours.size(), 256); ++index) {
        const QRgb colour = colours[index];
        table[index] = {uchar(qBlue(colour)), uchar(qGreen(colour)), uchar(qRed(colour))};
    }
    return table;
}
