#include "PictureLoads.h"

#include "ChildProcess.h"
#include "picture/PictureLoader.h"

#include <QImageReader>
#include <cstring>
#include <exception>

namespace PictureLoads {

namespace {

constexpr char loadArgument[] = "--load-picture";

} // namespace

QImage readWithQt(const QString &path)
{
    QImageReader::setAllocationLimit(0);
    QImageReader reader(path);
    return reader.read();
}

QStringList childCommand(bool withQt, const QString &path)
{
    return {ownExecutable(), QString::fromLatin1(loadArgument),
            withQt ? QStringLiteral("qt") : QStringLiteral("ostrel"), path};
}

std::optional<int> runAsChild(int argc, char *argv[])
{
    if (argc != 4 || std::strcmp(argv[1], loadArgument) != 0)
        return std::nullopt;
    const QString path = QString::fromLocal8Bit(argv[3]);
    try {
        const QImage picture =
            std::strcmp(argv[2], "qt") == 0 ? readWithQt(path) : loadPictureFile(path).picture;
        return picture.isNull() ? 1 : 0;
    } catch (const std::exception &) {
        return 1;
    }
}

} // namespace PictureLoads
