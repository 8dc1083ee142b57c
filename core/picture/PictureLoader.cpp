#include "picture/PictureLoader.h"

#include "OstrelError.h"
#include "picture/BitmapHeader.h"
#include "picture/BitmapLoader.h"
#include "picture/PictureDecoder.h"
#include "picture/PictureKind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

LoadedPicture loadPictureFile(QIODevice &file)
{
    const PictureKind kind = detectPictureKind(file);
    switch (kind) {
    case PictureKind::Bitmap: {
        const BitmapHeader header = BitmapHeader::read(file);
        QImage picture = loadBitmap(file, header);
        return {std::move(picture),
                resolutionFromDensity(header.xPixelsPerMetre, header.yPixelsPerMetre, 0.0254)};
    }
    case PictureKind::Unknown:
        throw OstrelError(QStringLiteral("The file is not a BMP, TIFF, PNG or JPEG picture"));
    default:
        return decodePicture(file, kind);
    }
}

LoadedPicture loadPictureFile(const QString &fileName)
{
    // A pipe would block the open until something writes to it, and cannot be read twice.
    const QFileInfo info(fileName);
    if (info.exists() && !info.isFile() && !info.isDir())
        throw OstrelError(QStringLiteral("It is not a regular file (a pipe or a device): give a "
                                         "picture file."));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw OstrelError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    return loadPictureFile(file);
}

QImage loadPicture(QIODevice &file)
{
    return loadPictureFile(file).picture;
}

QImage loadPicture(const QString &fileName)
{
    return loadPictureFile(fileName).picture;
}
