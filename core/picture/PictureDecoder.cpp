#include "picture/PictureDecoder.h"

#include "OstrelError.h"
#include "picture/PictureBuffer.h"
#include "picture/PictureContainer.h"
#include "picture/PictureLimits.h"

#include <QIODevice>
#include <QImageReader>
#include <QRgba64>

#include <algorithm>

namespace {

ContainerScan scanContainer(QIODevice &file, PictureKind kind)
{
    switch (kind) {
    case PictureKind::Png:
        return scanPngChunks(file);
    case PictureKind::Jpeg:
        return scanJpegMarkers(file);
    case PictureKind::Tiff:
        return scanTiffDirectory(file);
    default:
        return {};
    }
}

// One channel of a pixel composited onto white, its value straight or premultiplied by alpha.
template <quint32 Max> quint32 overWhite(quint32 value, quint32 alpha, bool premultiplied)
{
    // Clamped: Qt's own premultiplication does not always keep a value within its alpha.
    if (premultiplied)
        return std::min(value + (Max - alpha), Max);
    return quint32((quint64(value) * alpha + quint64(Max) * (Max - alpha) + Max / 2) / Max);
}

QRgb overWhite(QRgb pixel, bool premultiplied)
{
    const quint32 alpha = qAlpha(pixel);
    return qRgb(overWhite<255>(qRed(pixel), alpha, premultiplied),
                overWhite<255>(qGreen(pixel), alpha, premultiplied),
                overWhite<255>(qBlue(pixel), alpha, premultiplied));
}

QRgba64 overWhite(QRgba64 pixel, bool premultiplied)
{
    const quint32 alpha = pixel.alpha();
    return QRgba64::fromRgba64(overWhite<65535>(pixel.red(), alpha, premultiplied),
                               overWhite<65535>(pixel.green(), alpha, premultiplied),
                               overWhite<65535>(pixel.blue(), alpha, premultiplied), 65535);
}

template <class Pixel> void pixelsOverWhite(QImage &picture, bool premultiplied)
{
    for (int y = 0; y < picture.height(); ++y) {
        auto *pixels = reinterpret_cast<Pixel *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            pixels[x] = overWhite(pixels[x], premultiplied);
    }
}

void convertInPlace(QImage &picture, QImage::Format format)
{
    const QSize size = picture.size();
    picture.convertTo(format);
    if (picture.isNull())
        throw outOfMemoryError(size.width(), size.height());
}

// Composites transparent pixels onto white, in the picture's own memory where its depth allows.
void flattenOntoWhite(QImage &picture)
{
    if (!picture.hasAlphaChannel())
        return;
    if (picture.colorCount() > 0) {
        QList<QRgb> colours = picture.colorTable();
        for (QRgb &colour : colours)
            colour = overWhite(colour, false);
        picture.setColorTable(colours);
        return;
    }
    switch (picture.format()) {
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_ARGB32:
        pixelsOverWhite<QRgb>(picture, picture.format() == QImage::Format_ARGB32_Premultiplied);
        break;
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_RGBA64:
        pixelsOverWhite<QRgba64>(picture, picture.format() == QImage::Format_RGBA64_Premultiplied);
        break;
    default:
        convertInPlace(picture,
                       picture.depth() > 32 ? QImage::Format_RGBA64 : QImage::Format_ARGB32);
        flattenOntoWhite(picture);
        return;
    }
    // Every pixel is opaque now.
    picture.reinterpretAsFormat(picture.depth() > 32 ? QImage::Format_RGBX64
                                                     : QImage::Format_RGB32);
}

// Grey and palette pictures spread into a fresh 24-bit picture through a table of their
// colours, several times quicker than Qt's conversion.
QImage expandThroughTable(const QImage &source)
{
    QList<QRgb> colours = source.colorTable();
    if (source.format() == QImage::Format_Grayscale8) {
        colours.resize(256);
        for (int level = 0; level < 256; ++level)
            colours[level] = qRgb(level, level, level);
    }
    const PaletteColours table = bgrColours(colours);
    const int width = source.width();
    const bool oneBit = source.depth() == 1;
    QImage picture = allocatePicture(width, source.height());
    for (int y = 0; y < source.height(); ++y) {
        const uchar *from = source.constScanLine(y);
        uchar *row = picture.scanLine(y);
        for (int x = 0; x < width; ++x)
            putColour(row + 3 * qsizetype(x), table[oneBit ? storedIndex(from, x, 1) : from[x]]);
        clearRowPadding(row, width, picture.bytesPerLine());
    }
    return picture;
}

// Deeper pictures are converted in their own memory, which then shrinks to the 24-bit size.
QImage toBgr888(QImage picture)
{
    flattenOntoWhite(picture);
    if (picture.format() == QImage::Format_Grayscale16)
        convertInPlace(picture, QImage::Format_Grayscale8);
    switch (picture.format()) {
    case QImage::Format_Mono:
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
        return expandThroughTable(picture);
    default:
        break;
    }
    convertInPlace(picture, QImage::Format_BGR888);
    for (int y = 0; y < picture.height(); ++y)
        clearRowPadding(picture.scanLine(y), picture.width(), picture.bytesPerLine());
    return picture;
}

} // namespace

LoadedPicture decodePicture(QIODevice &file, PictureKind kind)
{
    const QString name = pictureKindName(kind);
    // The container is walked before the reader starts, which reads from where the device is.
    const ContainerScan scan = scanContainer(file, kind);
    if (scan.truncated)
        throw truncatedPictureError(name);
    if (!file.seek(0))
        throw invalidPictureError(name);
    allowLargestPictures();
    QImageReader reader(&file, imageReaderFormat(kind));
    reader.setAutoDetectImageFormat(false);
    // Turning the picture would take a second copy of it, and would swap its resolution's axes.
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (reader.error() == QImageReader::UnsupportedFormatError)
        throw OstrelError(
            QStringLiteral("Cannot read %1 images: Qt's %1 image plugin is not "
                           "installed (Debian package %2)")
                .arg(name, QLatin1String(kind == PictureKind::Tiff ? "qt6-image-formats-plugins"
                                                                   : "libqt6gui6")));
    if (!size.isValid() || size.isEmpty())
        throw invalidPictureError(name);
    if (PictureLimits::exceeded(size.width(), size.height()))
        throw tooLargePictureError(name, size.width(), size.height());

    // The readers fill a picture of their own size and format when given one, so its memory
    // can ask for large pages before it is touched.
    QImage picture;
    if (const QImage::Format decoded = reader.imageFormat(); decoded != QImage::Format_Invalid)
        picture = allocatePicture(size.width(), size.height(), decoded);
    if (!reader.read(&picture) || picture.isNull())
        throw invalidPictureError(name);
    return {toBgr888(std::move(picture)), scan.resolution};
}
