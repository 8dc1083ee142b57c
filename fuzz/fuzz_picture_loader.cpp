#include "BitmapHeader.h"
#include "OstrelError.h"
#include "PictureLoader.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

namespace {

// Bigger pictures would only measure allocation; their headers are checked all the same.
constexpr qint64 LargestFuzzedPicture = 512 * 512;

void discardMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(discardMessages);
    return 0;
}

// Any input must either load as a picture of the size its header gives, or fail with a message.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Not copied, so that AddressSanitizer sees any read past the input.
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    try {
        const BitmapHeader header = BitmapHeader::read(file);
        if (qint64(header.width) * header.height > LargestFuzzedPicture)
            return 0;
        const QImage picture = loadPicture(file);
        if (picture.format() != QImage::Format_BGR888 || picture.width() != header.width ||
            picture.height() != header.height)
            std::abort();
    } catch (const OstrelError &error) {
        if (error.message().isEmpty())
            std::abort();
    }
    return 0;
}
