// Load time and peak memory of the picture loader against Qt's reader and conversion.
//   bench_picture_loader make WIDTH HEIGHT BITS FILE   writes a 24- or 8-bit board-like bitmap
//   bench_picture_loader ostrel FILE                    loads it with loadPicture
//   bench_picture_loader qt FILE                        loads it with QImageReader + convertTo
// Each load runs in its own process so that its peak resident memory is its own.
#include "../tests/BitmapFiles.h"
#include "OstrelError.h"
#include "picture/PictureLoader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

namespace {

// Copper-coloured tracks every few rows on a green board, so that the file is not all one value.
uchar boardIndex(int x, int y)
{
    return (y % 12 < 4 && (x / 40) % 3 != 0) ? 1 : (x + y) % 97 == 0 ? 2 : 0;
}

const QRgb BoardColours[] = {qRgb(20, 110, 40), qRgb(200, 120, 50), qRgb(240, 240, 240)};

void make(int width, int height, int bits, const QString &path)
{
    if (bits == 24) {
        QImage picture(width, height, QImage::Format_BGR888);
        for (int y = 0; y < height; ++y) {
            uchar *row = picture.scanLine(y);
            for (int x = 0; x < width; ++x) {
                const QRgb c = BoardColours[boardIndex(x, y)];
                row[3 * x] = uchar(qBlue(c));
                row[3 * x + 1] = uchar(qGreen(c));
                row[3 * x + 2] = uchar(qRed(c)) ^ uchar(x);
            }
        }
        writeBitmap24(picture, path);
        return;
    }
    BitmapFile file;
    file.width = width;
    file.height = height;
    file.bitCount = 8;
    file.colourCount = 3;
    file.palette = {BoardColours[0], BoardColours[1], BoardColours[2]};
    const qsizetype rowBytes = (width + 3) / 4 * 4;
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        qFatal("cannot create %s", qPrintable(path));
    out.write(file.headers(rowBytes * height));
    QByteArray row(rowBytes, '\0');
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x)
            row[x] = char(boardIndex(x, y));
        out.write(row);
    }
}

QImage loadWithQt(const QString &path)
{
    QImageReader::setAllocationLimit(0);
    QImageReader reader(path, "bmp");
    reader.setAutoDetectImageFormat(false);
    QImage picture = reader.read();
    picture.convertTo(QImage::Format_BGR888);
    return picture;
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArray mode = argc > 1 ? argv[1] : "";
    if (mode == "make" && argc == 6) {
        make(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), QString::fromLocal8Bit(argv[5]));
        return 0;
    }
    if ((mode != "ostrel" && mode != "qt") || argc != 3) {
        std::fprintf(stderr, "usage: %s make WIDTH HEIGHT 24|8 FILE | ostrel FILE | qt FILE\n",
                     argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[2]);
    QElapsedTimer timer;
    timer.start();
    QImage picture;
    try {
        picture = mode == "qt" ? loadWithQt(path) : loadPicture(path);
    } catch (const OstrelError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    const qint64 elapsed = timer.elapsed();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%-6s %5d x %5d  %6lld ms  peak %5ld MB  picture %5lld MB\n", mode.constData(),
                picture.width(), picture.height(), elapsed, usage.ru_maxrss / 1024,
                picture.sizeInBytes() / (1024 * 1024));
    return picture.format() == QImage::Format_BGR888 ? 0 : 1;
}
