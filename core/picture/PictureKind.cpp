#include "picture/PictureKind.h"

#include <QIODevice>

PictureKind detectPictureKind(QIODevice &file)
{
    if (file.isSequential() || !file.seek(0))
        return PictureKind::Unknown;
    const QByteArray head = file.read(8);
    if (head.startsWith("BM"))
        return PictureKind::Bitmap;
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return PictureKind::Png;
    if (head.startsWith("\xff\xd8\xff"))
        return PictureKind::Jpeg;
    // Classic TIFF (42) and BigTIFF (43), in either byte order.
    if (head.startsWith(QByteArrayLiteral("II*\0")) ||
        head.startsWith(QByteArrayLiteral("MM\0*")) ||
        head.startsWith(QByteArrayLiteral("II+\0")) || head.startsWith(QByteArrayLiteral("MM\0+")))
        return PictureKind::Tiff;
    return PictureKind::Unknown;
}

QString pictureKindName(PictureKind kind)
{
    switch (kind) {
    case PictureKind::Bitmap:
        return QStringLiteral("Bitmap");
    case PictureKind::Tiff:
        return QStringLiteral("TIFF");
    case PictureKind::Png:
        return QStringLiteral("PNG");
    case PictureKind::Jpeg:
        return QStringLiteral("JPEG");
    case PictureKind::Unknown:
        break;
    }
    return QStringLiteral("Picture");
}

QByteArray imageReaderFormat(PictureKind kind)
{
    switch (kind) {
    case PictureKind::Bitmap:
        return "bmp";
    case PictureKind::Tiff:
        return "tiff";
    case PictureKind::Png:
        return "png";
    case PictureKind::Jpeg:
        return "jpeg";
    case PictureKind::Unknown:
        break;
    }
    return {};
}
