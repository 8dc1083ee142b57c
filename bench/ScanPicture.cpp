#include "ScanPicture.h"

#include "../tests/SplitMix.h"
#include "BoardFiles.h"
#include "BoardPicture.h"
#include "picture/PictureLoader.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace ScanPicture {

QString bitmap(const QString &folder, QSize size)
{
    const QString path = QDir(folder).filePath(QStringLiteral("scan-v%1-%2x%3.bmp")
                                                   .arg(BoardPicture::version)
                                                   .arg(size.width())
                                                   .arg(size.height()));
    if (QFile::exists(path))
        return path;
    QImage picture = loadPicture(BoardFiles::bitmap(folder, size));
    for (int y = 0; y < picture.height(); ++y) {
        uchar *row = picture.scanLine(y);
        const std::uint64_t first = std::uint64_t(y) * std::uint64_t(picture.bytesPerLine());
        for (int i = 0; i < 3 * picture.width(); ++i) {
            const int change =
                int(splitMixed(first + std::uint64_t(i)) % (2 * jitter + 1)) - jitter;
            row[i] = uchar(std::clamp(row[i] + change, 0, 255));
        }
    }
    const QString partial = path + QStringLiteral(".part");
    if (!picture.save(partial, "BMP"))
        throw std::runtime_error("cannot write " + partial.toStdString());
    QFile::remove(path);
    if (!QFile::rename(partial, path))
        throw std::runtime_error("cannot rename " + partial.toStdString());
    return path;
}

} // namespace ScanPicture
