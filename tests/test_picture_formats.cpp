#include "BitmapFiles.h"
#include "OstrelError.h"
#include "PngFiles.h"
#include "TiffFiles.h"
#include "picture/PictureLoader.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <optional>

namespace {

// The pictures below are 9 x 5 pixels: enough for every pass of an interlaced PNG and for
// TIFF strips of two rows with a shorter last one.
constexpr int Width = 9;
constexpr int Height = 5;

enum class Samples
{
    Grey,
    WhiteIsZero, // TIFF grey with 0 for white
    Rgb,
    Palette,
    GreyAlpha,
    Rgba
};

struct Layout
{
    const char *name;
    Samples samples;
    int bits;
    bool translucentPalette = false;
};

int level(int x, int y)
{
    return (29 * x + 53 * y + 3) % 256;
}

QRgb colour(int x, int y)
{
    return qRgb((40 * x + 7) % 256, (90 * y + 11) % 256, (250 - 23 * x - 31 * y + 512) % 256);
}

int alpha(int x, int y)
{
    static const int alphas[] = {0, 70, 128, 201, 255};
    return alphas[(x + 2 * y) % 5];
}

// A 16-bit sample whose high byte is the 8-bit value and whose low byte is not, so that taking
// the wrong byte, or the wrong byte order, shows.
quint16 wide(int value)
{
    return quint16(value * 257 + (value < 128 ? 100 : -100));
}

QList<QRgb> palette(int bits, bool translucent)
{
    QList<QRgb> colours;
    for (int i = 0; i < (1 << bits); ++i)
        colours.append(qRgba(17 * i + 3, 255 - 11 * i, (53 * i + 101) % 256,
                             translucent ? (97 * i) % 256 : 255));
    return colours;
}

int paletteIndex(int x, int y, int bits)
{
    return (x + 3 * y) % (1 << bits);
}

int scaled(int value, int bits)
{
    return bits >= 8 ? value : value >> (8 - bits);
}

QRgb overWhite(QRgb colour, int a)
{
    const auto channel = [a](int c) { return int(std::lround((c * a + 255.0 * (255 - a)) / 255)); };
    return qRgb(channel(qRed(colour)), channel(qGreen(colour)), channel(qBlue(colour)));
}

QList<quint16> pixelSamples(const Layout &layout, int x, int y)
{
    const auto sample = [&](int value8) {
        return layout.bits == 16 ? wide(value8) : quint16(scaled(value8, layout.bits));
    };
    const QRgb c = colour(x, y);
    switch (layout.samples) {
    case Samples::Grey:
    case Samples::WhiteIsZero:
        return {sample(level(x, y))};
    case Samples::Rgb:
        return {sample(qRed(c)), sample(qGreen(c)), sample(qBlue(c))};
    case Samples::Palette:
        return {quint16(paletteIndex(x, y, layout.bits))};
    case Samples::GreyAlpha:
        return {sample(level(x, y)), sample(alpha(x, y))};
    case Samples::Rgba:
        return {sample(qRed(c)), sample(qGreen(c)), sample(qBlue(c)), sample(alpha(x, y))};
    }
    return {};
}

QRgb expectedColour(const Layout &layout, int x, int y)
{
    const int bits = std::min(layout.bits, 8);
    const int maximum = (1 << bits) - 1;
    const int grey = scaled(level(x, y), layout.bits) * 255 / maximum;
    switch (layout.samples) {
    case Samples::Grey:
        return qRgb(grey, grey, grey);
    case Samples::WhiteIsZero:
        return qRgb(255 - grey, 255 - grey, 255 - grey);
    case Samples::Rgb:
        return colour(x, y);
    case Samples::Palette: {
        const QRgb entry =
            palette(layout.bits, layout.translucentPalette).value(paletteIndex(x, y, layout.bits));
        return overWhite(entry, qAlpha(entry));
    }
    case Samples::GreyAlpha:
        return overWhite(qRgb(grey, grey, grey), alpha(x, y));
    case Samples::Rgba:
        return overWhite(colour(x, y), alpha(x, y));
    }
    return 0;
}

QList<QList<quint16>> sampleRows(const Layout &layout)
{
    QList<QList<quint16>> rows;
    for (int y = 0; y < Height; ++y) {
        rows.append(QList<quint16>());
        for (int x = 0; x < Width; ++x)
            rows.last() += pixelSamples(layout, x, y);
    }
    return rows;
}

QImage expectedPicture(const Layout &layout)
{
    QImage picture(Width, Height, QImage::Format_RGB32);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            picture.setPixel(x, y, expectedColour(layout, x, y));
    return picture;
}

bool hasAlpha(const Layout &layout)
{
    return layout.samples == Samples::GreyAlpha || layout.samples == Samples::Rgba ||
           layout.translucentPalette;
}

TiffFile tiffFile(const Layout &layout, quint16 compression)
{
    TiffFile file;
    file.width = Width;
    file.height = Height;
    file.bitsPerSample = quint16(layout.bits);
    file.compression = compression;
    file.rows = sampleRows(layout);
    switch (layout.samples) {
    case Samples::Grey:
        file.samplesPerPixel = 1;
        file.photometric = TiffFile::BlackIsZero;
        break;
    case Samples::WhiteIsZero:
        file.samplesPerPixel = 1;
        file.photometric = TiffFile::WhiteIsZero;
        break;
    case Samples::Palette:
        file.samplesPerPixel = 1;
        file.photometric = TiffFile::Palette;
        file.colourMap = palette(layout.bits, false);
        break;
    case Samples::Rgba:
        file.samplesPerPixel = 4;
        file.extraSample = 2; // straight alpha
        break;
    default:
        break;
    }
    return file;
}

PngFile pngFile(const Layout &layout)
{
    PngFile file;
    file.width = Width;
    file.height = Height;
    file.bitDepth = quint8(layout.bits);
    file.rows = sampleRows(layout);
    switch (layout.samples) {
    case Samples::Grey:
        file.colourType = PngFile::Grey;
        break;
    case Samples::Palette:
        file.colourType = PngFile::Palette;
        file.palette = palette(layout.bits, layout.translucentPalette);
        break;
    case Samples::GreyAlpha:
        file.colourType = PngFile::GreyAlpha;
        break;
    case Samples::Rgba:
        file.colourType = PngFile::Rgba;
        break;
    default:
        break;
    }
    return file;
}

// A picture of flat 16 x 16 squares, the size of a JPEG block of colour, so that the lossy
// coding changes little inside them; their edges blur as the colour is smoothed.
QImage squares(bool grey)
{
    QImage picture(64, 32, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y,
                             grey ? uint(level(x / 16, y / 16)) : colour(x / 16 + 2, y / 16 + 1));
    return picture;
}

QByteArray jpegBytes(const QImage &picture, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(picture))
        qFatal("cannot write a JPEG: %s", qPrintable(writer.errorString()));
    return bytes;
}

// The byte offset of the JFIF density fields: units, then X and Y density.
qsizetype jfifUnits(const QByteArray &jpeg)
{
    const qsizetype at = jpeg.indexOf(QByteArrayLiteral("JFIF\0"));
    if (at < 0)
        qFatal("no JFIF segment");
    return at + 7;
}

QByteArray withJfifDensity(QByteArray jpeg, int units, int x, int y)
{
    const qsizetype at = jfifUnits(jpeg);
    jpeg[at] = char(units);
    qToBigEndian(quint16(x), jpeg.data() + at + 1);
    qToBigEndian(quint16(y), jpeg.data() + at + 3);
    return jpeg;
}

QString resolutionText(const std::optional<PictureResolution> &resolution)
{
    return resolution ? QStringLiteral("%1 x %2").arg(resolution->x).arg(resolution->y)
                      : QStringLiteral("none");
}

} // namespace

// Loading TIFF, PNG and JPEG files, refusing broken ones, and the resolution every kind states.
class TestPictureFormats : public QObject
{
    Q_OBJECT

private slots:
    void layouts_data();
    void layouts();
    void jpegColours_data();
    void jpegColours();
    void brokenFiles_data();
    void brokenFiles();
    void resolutions_data();
    void resolutions();

private:
    LoadedPicture loadBytes(const QByteArray &file);
    QTemporaryDir m_dir;
    int m_files = 0;
};

LoadedPicture TestPictureFormats::loadBytes(const QByteArray &file)
{
    const QString path = m_dir.filePath(QString::number(++m_files));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        qFatal("cannot write %s", qPrintable(path));
    out.close();
    return loadPictureFile(path);
}

void TestPictureFormats::layouts_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QImage>("expected");
    QTest::addColumn<int>("tolerance"); // per channel

    const Layout tiffLayouts[] = {
        {"1-bit, black is zero", Samples::Grey, 1},
        {"1-bit, white is zero", Samples::WhiteIsZero, 1},
        {"8-bit grey", Samples::Grey, 8},
        {"16-bit grey", Samples::Grey, 16},
        {"8-bit RGB", Samples::Rgb, 8},
        {"16-bit RGB", Samples::Rgb, 16},
        {"4-bit palette", Samples::Palette, 4},
        {"8-bit palette", Samples::Palette, 8},
        {"8-bit RGB with alpha", Samples::Rgba, 8},
    };
    const std::pair<const char *, quint16> compressions[] = {
        {"uncompressed", TiffFile::Uncompressed},
        {"LZW", TiffFile::Lzw},
        {"PackBits", TiffFile::PackBits},
        {"Deflate", TiffFile::Deflate},
    };
    // Alpha over white is rounded once more than the reference does.
    const auto tolerance = [](const Layout &layout) { return hasAlpha(layout) ? 1 : 0; };
    for (const Layout &layout : tiffLayouts)
        for (const auto &[compressionName, compression] : compressions)
            QTest::addRow("TIFF %s, %s", layout.name, compressionName)
                << tiffFile(layout, compression).bytes() << expectedPicture(layout)
                << tolerance(layout);
    for (const Layout &layout :
         {Layout{"16-bit RGB", Samples::Rgb, 16}, Layout{"16-bit grey", Samples::Grey, 16},
          Layout{"8-bit palette", Samples::Palette, 8}}) {
        TiffFile file = tiffFile(layout, TiffFile::Lzw);
        file.bigEndian = true;
        QTest::addRow("TIFF %s, LZW, big-endian", layout.name)
            << file.bytes() << expectedPicture(layout) << 0;
    }
    TiffFile oneStrip = tiffFile({"", Samples::Rgb, 8}, TiffFile::Deflate);
    oneStrip.rowsPerStrip = Height;
    oneStrip.directoryFirst = true;
    QTest::newRow("TIFF 8-bit RGB, one strip after the directory")
        << oneStrip.bytes() << expectedPicture({"", Samples::Rgb, 8}) << 0;

    const Layout pngLayouts[] = {
        {"1-bit grey", Samples::Grey, 1},
        {"2-bit grey", Samples::Grey, 2},
        {"4-bit grey", Samples::Grey, 4},
        {"8-bit grey", Samples::Grey, 8},
        {"16-bit grey", Samples::Grey, 16},
        {"8-bit RGB", Samples::Rgb, 8},
        {"16-bit RGB", Samples::Rgb, 16},
        {"1-bit palette", Samples::Palette, 1},
        {"2-bit palette", Samples::Palette, 2},
        {"4-bit palette", Samples::Palette, 4},
        {"8-bit palette", Samples::Palette, 8},
        {"8-bit palette with alpha", Samples::Palette, 8, true},
        {"8-bit grey with alpha", Samples::GreyAlpha, 8},
        {"16-bit grey with alpha", Samples::GreyAlpha, 16},
        {"8-bit RGB with alpha", Samples::Rgba, 8},
        {"16-bit RGB with alpha", Samples::Rgba, 16},
    };
    for (const Layout &layout : pngLayouts)
        QTest::addRow("PNG %s", layout.name)
            << pngFile(layout).bytes() << expectedPicture(layout) << tolerance(layout);
    for (const Layout &layout :
         {Layout{"8-bit RGB", Samples::Rgb, 8}, Layout{"16-bit RGB with alpha", Samples::Rgba, 16},
          Layout{"4-bit palette", Samples::Palette, 4}}) {
        PngFile file = pngFile(layout);
        file.interlaced = true;
        QTest::addRow("PNG %s, interlaced", layout.name)
            << file.bytes() << expectedPicture(layout) << tolerance(layout);
    }
}

void TestPictureFormats::layouts()
{
    QFETCH(QByteArray, file);
    QFETCH(QImage, expected);
    QFETCH(int, tolerance);
    const QImage picture = loadBytes(file).picture;
    QCOMPARE(picture.format(), QImage::Format_BGR888);
    QCOMPARE(picture.size(), expected.size());
    for (int y = 0; y < expected.height(); ++y) {
        const uchar *row = picture.constScanLine(y);
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb want = expected.pixel(x, y);
            const QRgb got = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            const bool near = std::abs(qRed(got) - qRed(want)) <= tolerance &&
                              std::abs(qGreen(got) - qGreen(want)) <= tolerance &&
                              std::abs(qBlue(got) - qBlue(want)) <= tolerance;
            QVERIFY2(near, qPrintable(QStringLiteral("pixel %1,%2 is #%3, expected #%4")
                                          .arg(x)
                                          .arg(y)
                                          .arg(got & 0xffffff, 6, 16, QChar('0'))
                                          .arg(want & 0xffffff, 6, 16, QChar('0'))));
        }
        const qsizetype used = 3 * qsizetype(picture.width());
        QCOMPARE(
            QByteArray(reinterpret_cast<const char *>(row) + used, picture.bytesPerLine() - used),
            QByteArray(picture.bytesPerLine() - used, '\0'));
    }
}

void TestPictureFormats::jpegColours_data()
{
    QTest::addColumn<bool>("grey");
    QTest::addColumn<bool>("progressive");
    QTest::newRow("baseline colour") << false << false;
    QTest::newRow("baseline grey") << true << false;
    QTest::newRow("progressive colour") << false << true;
    QTest::newRow("progressive grey") << true << true;
}

// JPEG is lossy: the colours only come near.
void TestPictureFormats::jpegColours()
{
    QFETCH(bool, grey);
    QFETCH(bool, progressive);
    const QImage expected = squares(grey).convertToFormat(QImage::Format_RGB32);
    const QByteArray file = jpegBytes(squares(grey), progressive);
    // Start of frame: baseline or progressive, as the row says.
    QCOMPARE(file.contains("\xff\xc2"), progressive);

    const QImage picture = loadBytes(file).picture;
    QCOMPARE(picture.format(), QImage::Format_BGR888);
    QCOMPARE(picture.size(), expected.size());
    int worst = 0;
    const auto inside = [](int at) { return at % 16 >= 4 && at % 16 < 12; };
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (!inside(x) || !inside(y))
                continue;
            const QRgb got = picture.pixel(x, y), want = expected.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(got) - qRed(want)),
                              std::abs(qGreen(got) - qGreen(want)),
                              std::abs(qBlue(got) - qBlue(want))});
        }
    }
    QVERIFY2(worst <= 12, qPrintable(QStringLiteral("a channel is off by %1").arg(worst)));
}

void TestPictureFormats::brokenFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");

    const QString notPicture = QStringLiteral("The file is not a BMP, TIFF, PNG or JPEG picture");
    const QString tooLarge = QStringLiteral("%1 image is too large to load: %2 x %3 pixels (a "
                                            "picture holds at most 268435456 pixels, as 16384 x "
                                            "16384 does)");
    QTest::newRow("empty file") << QByteArray() << notPicture;
    QTest::newRow("text") << QByteArray("hello, board\n") << notPicture;
    QTest::newRow("GIF") << QByteArray("GIF89a\x01\0\x01\0\0\0\0;", 14) << notPicture;

    const Layout rgb = {"", Samples::Rgb, 8};
    const QByteArray tiff = tiffFile(rgb, TiffFile::Lzw).bytes();
    TiffFile directoryFirst = tiffFile(rgb, TiffFile::Uncompressed);
    directoryFirst.directoryFirst = true;
    TiffFile huge = tiffFile(rgb, TiffFile::Uncompressed);
    huge.width = 100000;
    huge.height = 70000;
    QTest::newRow("TIFF cut before its directory")
        << tiff.left(tiff.size() - 20) << QStringLiteral("TIFF image is truncated");
    QTest::newRow("TIFF cut inside its strips")
        << directoryFirst.bytes().chopped(30) << QStringLiteral("TIFF image is truncated");
    QTest::newRow("TIFF signature, then garbage")
        << QByteArray("II*\0\x08\0\0\0", 8) + QByteArray(300, 'g')
        << QStringLiteral("TIFF image is not valid");
    QTest::newRow("TIFF claiming 100000 x 70000 pixels")
        << huge.bytes() << tooLarge.arg("TIFF").arg(100000).arg(70000);

    const QByteArray png = pngFile(rgb).bytes();
    PngFile hugePng = pngFile(rgb);
    hugePng.width = 20000;
    hugePng.height = 20000;
    QByteArray badData = png;
    const qsizetype data = findChunk(png, "IDAT");
    const QByteArray idat = PngFile::chunk("IDAT", QByteArray(40, 'g'));
    badData.replace(data, png.size() - data - 12, idat);
    QTest::newRow("PNG cut inside its data")
        << png.left(data + 20) << QStringLiteral("PNG image is truncated");
    QTest::newRow("PNG without its end")
        << png.chopped(12) << QStringLiteral("PNG image is truncated");
    QTest::newRow("PNG signature, then garbage")
        << png.left(8) + QByteArray(300, 'g') << QStringLiteral("PNG image is not valid");
    QTest::newRow("PNG with garbage for its data")
        << badData << QStringLiteral("PNG image is not valid");
    QTest::newRow("PNG claiming 20000 x 20000 pixels")
        << hugePng.bytes() << tooLarge.arg("PNG").arg(20000).arg(20000);

    const QByteArray jpeg = jpegBytes(squares(false));
    QByteArray hugeJpeg = jpeg;
    const qsizetype frame = jpeg.indexOf("\xff\xc0");
    qToBigEndian(quint16(60000), hugeJpeg.data() + frame + 5); // height, then width
    qToBigEndian(quint16(50000), hugeJpeg.data() + frame + 7);
    QTest::newRow("JPEG cut inside its data")
        << jpeg.left(jpeg.size() * 2 / 3) << QStringLiteral("JPEG image is truncated");
    QTest::newRow("JPEG without its end mark")
        << jpeg.chopped(2) << QStringLiteral("JPEG image is truncated");
    const QByteArray progressive = jpegBytes(squares(false), true);
    const qsizetype secondScan =
        progressive.indexOf("\xff\xda", progressive.indexOf("\xff\xda") + 2);
    QTest::newRow("progressive JPEG cut between scans")
        << progressive.left(secondScan) << QStringLiteral("JPEG image is truncated");
    QTest::newRow("JPEG signature, then garbage")
        << jpeg.left(3) + QByteArray(300, 'g') << QStringLiteral("JPEG image is not valid");
    QTest::newRow("JPEG claiming 50000 x 60000 pixels")
        << hugeJpeg << tooLarge.arg("JPEG").arg(50000).arg(60000);
}

void TestPictureFormats::brokenFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    try {
        loadBytes(file);
        QFAIL("the file was loaded");
    } catch (const OstrelError &error) {
        QCOMPARE(error.message(), message);
    }
}

void TestPictureFormats::resolutions_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("resolution");

    BitmapFile bitmap;
    bitmap.pixels = QByteArray(4, '\0');
    const auto addBitmap = [&](const char *name, qint32 x, qint32 y, const char *expected) {
        BitmapFile file = bitmap;
        file.xPixelsPerMetre = x;
        file.yPixelsPerMetre = y;
        QTest::newRow(name) << file.bytes() << QString::fromLatin1(expected);
    };
    addBitmap("BMP 11811 x 23622 pixels per metre", 11811, 23622, "300 x 600");
    addBitmap("BMP 2835 pixels per metre", 2835, 2835, "72 x 72");
    addBitmap("BMP none stated", 0, 0, "none");
    addBitmap("BMP one axis stated", 11811, 0, "none");
    addBitmap("BMP negative", -11811, -11811, "none");
    BitmapFile os2 = bitmap;
    os2.infoSize = 12;
    QTest::newRow("BMP OS/2 1.x header has no field") << os2.bytes() << "none";

    const PngFile png = pngFile({"", Samples::Rgb, 8});
    const auto addPng = [&](const char *name, std::optional<PngFile::Density> density,
                            const char *expected) {
        PngFile file = png;
        file.density = density;
        QTest::newRow(name) << file.bytes() << QString::fromLatin1(expected);
    };
    addPng("PNG 11811 x 23622 per metre", PngFile::Density{11811, 23622, 1}, "300 x 600");
    addPng("PNG 72 dpi", PngFile::Density{2835, 2835, 1}, "72 x 72");
    addPng("PNG aspect ratio only", PngFile::Density{11811, 11811, 0}, "none");
    addPng("PNG without pHYs", std::nullopt, "none");
    addPng("PNG zero density", PngFile::Density{0, 0, 1}, "none");

    const TiffFile tiff = tiffFile({"", Samples::Rgb, 8}, TiffFile::Uncompressed);
    const auto addTiff = [&](const char *name, std::optional<TiffFile::Resolution> resolution,
                             const char *expected) {
        TiffFile file = tiff;
        file.resolution = resolution;
        QTest::newRow(name) << file.bytes() << QString::fromLatin1(expected);
    };
    addTiff("TIFF 300 x 600 per inch", TiffFile::Resolution{{300, 1}, {600, 1}, 2}, "300 x 600");
    addTiff("TIFF per inch by default", TiffFile::Resolution{{1200, 4}, {1200, 4}, {}},
            "300 x 300");
    addTiff("TIFF per centimetre", TiffFile::Resolution{{11811, 100}, {23622, 100}, 3},
            "300 x 600");
    addTiff("TIFF without unit", TiffFile::Resolution{{300, 1}, {300, 1}, 1}, "none");
    addTiff("TIFF zero denominator", TiffFile::Resolution{{300, 0}, {300, 1}, 2}, "none");
    addTiff("TIFF without resolution tags", std::nullopt, "none");
    TiffFile bigEndian = tiff;
    bigEndian.bigEndian = true;
    bigEndian.resolution = TiffFile::Resolution{{400, 1}, {200, 1}, 2};
    QTest::newRow("TIFF big-endian") << bigEndian.bytes() << "400 x 200";

    const QByteArray jpeg = jpegBytes(squares(false));
    QTest::newRow("JPEG 300 x 600 per inch") << withJfifDensity(jpeg, 1, 300, 600) << "300 x 600";
    QTest::newRow("JPEG 118 per centimetre") << withJfifDensity(jpeg, 2, 118, 118) << "300 x 300";
    QTest::newRow("JPEG aspect ratio only") << withJfifDensity(jpeg, 0, 1, 1) << "none";
    const qsizetype app0Length = qFromBigEndian<quint16>(jpeg.constData() + 4);
    QTest::newRow("JPEG without JFIF") << jpeg.left(2) + jpeg.mid(4 + app0Length) << "none";
}

void TestPictureFormats::resolutions()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, resolution);
    const LoadedPicture loaded = loadBytes(file);
    QVERIFY(!loaded.picture.isNull());
    QCOMPARE(resolutionText(loaded.resolution), resolution);
}

QTEST_GUILESS_MAIN(TestPictureFormats)
#include "test_picture_formats.moc"
