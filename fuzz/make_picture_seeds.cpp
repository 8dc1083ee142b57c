// Writes the fuzzer's seed corpora for TIFF, PNG and JPEG: small pictures of the layouts and
// compressions the loader meets, each kind in its own folder.
#include "PngFiles.h"
#include "TiffFiles.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QRandomGenerator>

#include <cstdio>

namespace {

constexpr int Width = 7;
constexpr int Height = 5;

QList<QList<quint16>> randomRows(QRandomGenerator &random, int samplesPerPixel, int bits)
{
    QList<QList<quint16>> rows(Height);
    for (QList<quint16> &row : rows)
        for (int i = 0; i < Width * samplesPerPixel; ++i)
            row.append(quint16(random.bounded(1u << bits)));
    return rows;
}

QList<QRgb> randomPalette(QRandomGenerator &random, int bits, bool translucent)
{
    QList<QRgb> colours;
    for (int i = 0; i < (1 << bits); ++i)
        colours.append(random.generate() | (translucent ? 0 : 0xff000000));
    return colours;
}

bool save(const QDir &folder, const QString &name, const QByteArray &bytes)
{
    QFile file(folder.filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool writeTiffSeeds(const QDir &folder, QRandomGenerator &random)
{
    struct Layout
    {
        const char *name;
        quint16 samples, bits, photometric;
        bool alpha;
    };
    const Layout layouts[] = {
        {"1bit", 1, 1, TiffFile::BlackIsZero, false},
        {"1bit-white", 1, 1, TiffFile::WhiteIsZero, false},
        {"grey8", 1, 8, TiffFile::BlackIsZero, false},
        {"grey16", 1, 16, TiffFile::BlackIsZero, false},
        {"rgb8", 3, 8, TiffFile::Rgb, false},
        {"rgb16", 3, 16, TiffFile::Rgb, false},
        {"palette4", 1, 4, TiffFile::Palette, false},
        {"palette8", 1, 8, TiffFile::Palette, false},
        {"rgba8", 4, 8, TiffFile::Rgb, true},
    };
    const std::pair<const char *, quint16> compressions[] = {
        {"none", TiffFile::Uncompressed},
        {"lzw", TiffFile::Lzw},
        {"packbits", TiffFile::PackBits},
        {"deflate", TiffFile::Deflate},
    };
    bool ok = true;
    int variant = 0;
    for (const Layout &layout : layouts) {
        for (const auto &[compressionName, compression] : compressions) {
            TiffFile file;
            file.width = Width;
            file.height = Height;
            file.samplesPerPixel = layout.samples;
            file.bitsPerSample = layout.bits;
            file.photometric = layout.photometric;
            file.compression = compression;
            file.rows = randomRows(random, layout.samples, layout.bits);
            if (layout.photometric == TiffFile::Palette)
                file.colourMap = randomPalette(random, layout.bits, false);
            if (layout.alpha)
                file.extraSample = 2;
            // The variations that change the file's structure, spread over the seeds.
            ++variant;
            file.bigEndian = variant % 2 == 0;
            file.directoryFirst = variant % 3 == 0;
            if (variant % 4 != 0)
                file.resolution =
                    TiffFile::Resolution{{300, 1}, {600, 1}, quint16(2 + variant % 2)};
            ok = save(folder, QStringLiteral("%1-%2.tif").arg(layout.name, compressionName),
                      file.bytes()) &&
                 ok;
        }
    }
    return ok;
}

bool writePngSeeds(const QDir &folder, QRandomGenerator &random)
{
    struct Layout
    {
        const char *name;
        quint8 colourType, bits;
        int samples;
    };
    const Layout layouts[] = {
        {"grey1", PngFile::Grey, 1, 1},
        {"grey2", PngFile::Grey, 2, 1},
        {"grey4", PngFile::Grey, 4, 1},
        {"grey8", PngFile::Grey, 8, 1},
        {"grey16", PngFile::Grey, 16, 1},
        {"rgb8", PngFile::Rgb, 8, 3},
        {"rgb16", PngFile::Rgb, 16, 3},
        {"palette1", PngFile::Palette, 1, 1},
        {"palette2", PngFile::Palette, 2, 1},
        {"palette4", PngFile::Palette, 4, 1},
        {"palette8", PngFile::Palette, 8, 1},
        {"greyalpha8", PngFile::GreyAlpha, 8, 2},
        {"greyalpha16", PngFile::GreyAlpha, 16, 2},
        {"rgba8", PngFile::Rgba, 8, 4},
        {"rgba16", PngFile::Rgba, 16, 4},
    };
    bool ok = true;
    int variant = 0;
    for (const Layout &layout : layouts) {
        PngFile file;
        file.width = Width;
        file.height = Height;
        file.colourType = layout.colourType;
        file.bitDepth = layout.bits;
        file.rows = randomRows(random, layout.samples, layout.bits);
        ++variant;
        if (layout.colourType == PngFile::Palette)
            file.palette = randomPalette(random, layout.bits, variant % 2 == 0);
        file.interlaced = variant % 3 == 0;
        if (variant % 4 != 0)
            file.density = PngFile::Density{11811, 23622, quint8(variant % 2)};
        ok = save(folder, QStringLiteral("%1.png").arg(layout.name), file.bytes()) && ok;
    }
    return ok;
}

bool writeJpegSeeds(const QDir &folder, QRandomGenerator &random)
{
    bool ok = true;
    for (const bool grey : {false, true}) {
        for (const bool progressive : {false, true}) {
            QImage picture(Width * 3, Height * 3,
                           grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    picture.setPixel(x, y, grey ? random.bounded(256u) : random.generate());
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "jpeg");
            writer.setProgressiveScanWrite(progressive);
            ok = writer.write(picture) &&
                 save(folder,
                      QStringLiteral("%1-%2.jpg")
                          .arg(grey ? "grey" : "colour", progressive ? "progressive" : "baseline"),
                      bytes) &&
                 ok;
        }
    }
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    QRandomGenerator random(2024);
    bool ok = true;
    for (const char *kind : {"tiff", "png", "jpeg"}) {
        const QString name = QString::fromLatin1(kind);
        if (!root.mkpath(name))
            return 1;
        const QDir folder(root.filePath(name));
        ok = (name == QLatin1String("tiff")  ? writeTiffSeeds(folder, random)
              : name == QLatin1String("png") ? writePngSeeds(folder, random)
                                             : writeJpegSeeds(folder, random)) &&
             ok;
    }
    return ok ? 0 : 1;
}
