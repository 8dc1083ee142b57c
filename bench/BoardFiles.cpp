#include "BoardFiles.h"

#include "BoardPicture.h"
#include "ObjectBoards.h"
#include "picture/PictureLoader.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QSaveFile>
#include <QSet>
#include <stdexcept>

namespace {

QString baseName(const QString &folder, QSize size)
{
    return QDir(folder).filePath(QStringLiteral("board-v%1-%2x%3")
                                     .arg(BoardPicture::version)
                                     .arg(size.width())
                                     .arg(size.height()));
}

[[noreturn]] void fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

} // namespace

namespace BoardFiles {

QString bitmap(const QString &folder, QSize size)
{
    return picture(folder, size, QStringLiteral("bmp"));
}

QString picture(const QString &folder, QSize size, const QString &extension)
{
    const QString path = baseName(folder, size) + QLatin1Char('.') + extension;
    if (QFile::exists(path))
        return path;
    // Written under another name first, so that a broken run leaves no file that looks made.
    const QString partial = path + QStringLiteral(".part");
    QImageWriter writer(partial, extension.toLatin1());
    if (extension == QLatin1String("tif"))
        writer.setCompression(1); // LZW
    if (extension == QLatin1String("jpg"))
        writer.setQuality(90);
    if (!writer.write(BoardPicture::draw(size)))
        fail(QStringLiteral("cannot write %1: %2").arg(partial, writer.errorString()));
    QFile::remove(path);
    if (!QFile::rename(partial, path))
        fail(QStringLiteral("cannot rename %1").arg(partial));
    return path;
}

QString copperMask(const QString &folder, QSize size, const QList<TraceColour> &copper)
{
    return copperMask(bitmap(folder, size), copper);
}

QString realisticBitmap(const QString &folder, QSize size, bool noisy)
{
    const QString path = QDir(folder).filePath(QStringLiteral("realistic-v1-%1x%2-%3.bmp")
                                                   .arg(size.width())
                                                   .arg(size.height())
                                                   .arg(QLatin1String(noisy ? "noisy" : "flat")));
    if (QFile::exists(path))
        return path;
    const TrueBoard board = realisticBoard(size, 1);
    const CopperRows copper = noisy ? drawNoisyScan(board, 7) : drawBoard(board);
    QImage picture(size, QImage::Format_BGR888);
    picture.fill(QColor(0x1e, 0x5a, 0x32));
    const QRgb copperRgb =
        qRgb(redOf(realisticCopper), greenOf(realisticCopper), blueOf(realisticCopper));
    for (std::int32_t r = 0; r < copper.height(); ++r)
        for (const PixelRun &run : copper.row(r))
            for (std::int32_t c = run.first; c < run.end; ++c)
                picture.setPixel(c, r, copperRgb);
    const QString partial = path + QStringLiteral(".part");
    if (!picture.save(partial, "BMP") || !QFile::rename(partial, path))
        fail(QStringLiteral("cannot write %1").arg(path));
    return path;
}

QString copperMask(const QString &bitmapPath, const QList<TraceColour> &copper)
{
    const QString path = QString(bitmapPath).replace(QStringLiteral(".bmp"), QString()) +
                         QStringLiteral("-copper.pbm");
    if (QFile::exists(path))
        return path;
    const QImage picture = loadPicture(bitmapPath);
    const QSize size = picture.size();
    const QSet<TraceColour> isCopper(copper.begin(), copper.end());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot create %1").arg(path));
    file.write(QStringLiteral("P4\n%1 %2\n").arg(size.width()).arg(size.height()).toLatin1());
    QByteArray row((size.width() + 7) / 8, '\0');
    for (int y = 0; y < size.height(); ++y) {
        row.fill('\0');
        for (int x = 0; x < size.width(); ++x)
            if (isCopper.contains(colourAt(picture, x, y)))
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8))); // 1 is black in PBM
        file.write(row);
    }
    if (!file.commit())
        fail(QStringLiteral("cannot write %1").arg(path));
    return path;
}

} // namespace BoardFiles
