#include "OstrelError.h"
#include "picture/BitmapHeader.h"
#include "picture/PictureKind.h"
#include "picture/PictureLoader.h"

#include <QBuffer>
#include <QImageReader>

#include <cstdint>
#include <cstdlib>

namespace {

// Bigger pictures would only measure allocation; their headers are checked all the same.
constexpr qint64 LargestFuzzedPicture = 512 * 512;

void discardMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

// The size the file's header gives, as the loader will find it; invalid when it gives none.
QSize headerSize(QBuffer &file, PictureKind kind)
{
    if (kind == PictureKind::Bitmap) {
        const BitmapHeader header = BitmapHeader::read(file);
        return {header.width, header.height};
    }
    file.seek(0);
    QImageReader reader(&file, imageReaderFormat(kind));
    reader.setAutoDetectImageFormat(false);
    return reader.size();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(discardMessages);
    return 0;
}

// Any input must either load as a 24-bit picture (of the size its header gives, for a bitmap),
// or fail with a message.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Not copied, so that AddressSanitizer sees any read past the input.
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    try {
        const PictureKind kind = detectPictureKind(file);
        const QSize stated = kind == PictureKind::Unknown ? QSize() : headerSize(file, kind);
        if (stated.isValid() && qint64(stated.width()) * stated.height() > LargestFuzzedPicture)
            return 0;
        const QImage picture = loadPicture(file);
        if (picture.format() != QImage::Format_BGR888 || picture.isNull() ||
            (kind == PictureKind::Bitmap && picture.size() != stated))
            std::abort();
    } catch (const OstrelError &error) {
        if (error.message().isEmpty())
            std::abort();
    }
    return 0;
}
