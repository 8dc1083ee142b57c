#include "BitmapFiles.h"
#include "OstrelError.h"
#include "picture/BitmapHeader.h"
#include "picture/PictureLoader.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <functional>

using Rows = QList<QList<quint32>>;

namespace {

const QString NotValid = QStringLiteral("Bitmap image is not valid");

// Entry 0 is not black, so pixels left at entry 0 differ from zeroed or stale memory.
QList<QRgb> testPalette(int entries)
{
    QList<QRgb> palette;
    for (int i = 0; i < entries; ++i)
        palette.append(qRgb(17 * i + 3, 255 - 11 * i, (53 * i + 101) % 256));
    return palette;
}

QRgb directColour(int x, int y)
{
    return qRgb(40 * x + 7, 90 * y + 11, 250 - 23 * x - 31 * y);
}

// A 5 x 3 picture of direct colours, each pixel encoded by `encode`.
Rows directRows(const std::function<quint32(QRgb)> &encode)
{
    Rows rows;
    for (int y = 0; y < 3; ++y) {
        rows.append(QList<quint32>());
        for (int x = 0; x < 5; ++x)
            rows.last().append(encode(directColour(x, y)));
    }
    return rows;
}

QImage directPicture()
{
    QImage picture(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            picture.setPixel(x, y, directColour(x, y));
    return picture;
}

QImage indexedPicture(const Rows &indexes, const QList<QRgb> &colours)
{
    QImage picture(int(indexes.first().size()), int(indexes.size()), QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, colours.value(indexes[y][x], qRgb(0, 0, 0)));
    return picture;
}

const Rows FiveByThreeIndexes = {{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}, {10, 11, 12, 13, 15}};
const Rows OneBitIndexes = {{0, 1, 1, 0, 1}, {1, 0, 0, 1, 0}, {0, 0, 1, 1, 1}};

// 16-bit test pixels: channels of 5 (or 6) bits, which Qt widens by shifting left.
struct Channels16
{
    int r, g, b;
};
Channels16 channels16(int x, int y, int greenBits)
{
    return {(3 * x + 7 * y) % 32, (5 * x + 9 * y + 1) % (1 << greenBits), (x * y + 9) % 32};
}

Rows rows16(int greenBits)
{
    Rows rows;
    for (int y = 0; y < 3; ++y) {
        rows.append(QList<quint32>());
        for (int x = 0; x < 5; ++x) {
            const Channels16 c = channels16(x, y, greenBits);
            rows.last().append(quint32(c.r << (5 + greenBits) | c.g << 5 | c.b));
        }
    }
    return rows;
}

QImage picture16(int greenBits)
{
    QImage picture(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const Channels16 c = channels16(x, y, greenBits);
            picture.setPixel(x, y, qRgb(c.r * 8, c.g * (greenBits == 6 ? 4 : 8), c.b * 8));
        }
    }
    return picture;
}

quint32 packed24(QRgb colour)
{
    return colour & 0xffffff;
}

// Qt's own reading of a bitmap, converted the way the loader promises to match.
QImage readByQt(const QByteArray &file)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    image.convertTo(QImage::Format_BGR888);
    return image;
}

} // namespace

// Loading every bitmap layout and refusing broken or hostile files cleanly.
class TestPictureLoader : public QObject
{
    Q_OBJECT

private slots:
    void layouts_data();
    void layouts();
    void runLengthEdges_data();
    void runLengthEdges();
    void refusedFiles_data();
    void refusedFiles();
    void directRowsMatchQtReader_data();
    void directRowsMatchQtReader();
    void largestHeaderIsAccepted();
    void scanBeyondQtDefaultLimitLoads();
    void unreadableFile();

private:
    QImage loadBytes(const QByteArray &file);
    QTemporaryDir m_dir;
    int m_files = 0;
};

QImage TestPictureLoader::loadBytes(const QByteArray &file)
{
    const QString path = m_dir.filePath(QStringLiteral("%1.bmp").arg(++m_files));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        qFatal("cannot write %s", qPrintable(path));
    out.close();
    return loadPicture(path);
}

void TestPictureLoader::layouts_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QImage>("expected");

    const QList<QRgb> palette = testPalette(16);
    const QList<QRgb> palette256 = testPalette(256);
    const QList<QRgb> twoColours = {qRgb(250, 240, 10), qRgb(20, 30, 200)};
    const QImage indexed = indexedPicture(FiveByThreeIndexes, palette);
    const QImage oneBit = indexedPicture(OneBitIndexes, twoColours);
    const QImage direct = directPicture();

    BitmapFile file;
    file.width = 5;
    file.height = 3;

    auto add = [](const char *name, const BitmapFile &f, const QImage &expected) {
        QTest::newRow(name) << f.bytes() << expected;
    };

    BitmapFile bits1 = file;
    bits1.bitCount = 1;
    bits1.palette = twoColours;
    bits1.pixels = packRows(OneBitIndexes, 1);
    add("1-bit palette", bits1, oneBit);
    BitmapFile darkFirst = bits1; // Qt swaps the bits when entry 0 is the darker one
    darkFirst.palette = {twoColours[1], twoColours[0]};
    add("1-bit palette, dark entry first", darkFirst,
        indexedPicture(OneBitIndexes, darkFirst.palette));
    BitmapFile oneEntry = bits1; // index 1 beyond a one-entry palette shows white, as in Qt
    oneEntry.colourCount = 1;
    oneEntry.palette = {qRgb(9, 99, 199)};
    add("1-bit with one palette entry", oneEntry,
        indexedPicture(OneBitIndexes, {qRgb(9, 99, 199), qRgb(255, 255, 255)}));

    BitmapFile bits4 = file;
    bits4.bitCount = 4;
    bits4.palette = palette;
    bits4.pixels = packRows(FiveByThreeIndexes, 4);
    add("4-bit palette", bits4, indexed);

    BitmapFile bits8 = file;
    bits8.bitCount = 8;
    bits8.palette = palette256;
    bits8.pixels = packRows(FiveByThreeIndexes, 8);
    add("8-bit palette", bits8, indexed);
    BitmapFile shortPalette = bits8; // indexes past the palette are black
    shortPalette.colourCount = 9;
    shortPalette.palette = palette.first(9);
    add("8-bit with 9 palette entries", shortPalette,
        indexedPicture(FiveByThreeIndexes, palette.first(9)));
    BitmapFile topDown8 = bits8;
    topDown8.height = -3;
    topDown8.pixels = packRows(FiveByThreeIndexes, 8, true);
    add("8-bit top-down", topDown8, indexed);

    BitmapFile rle8 = file;
    rle8.bitCount = 8;
    rle8.compression = 1;
    rle8.colourCount = 16;
    rle8.palette = palette;
    // Bottom row first: absolute runs (padded to 16 bits), encoded runs, end marks.
    rle8.pixels = QByteArray::fromHex("00030a0b0c00 010d010f 0000"
                                      "00050506070809 00 0000"
                                      "0100 00040102 0304 0001");
    add("RLE8", rle8, indexed);

    BitmapFile rle4 = file;
    rle4.bitCount = 4;
    rle4.compression = 2;
    rle4.palette = palette;
    rle4.pixels = QByteArray::fromHex("0003abc0 01d0 01f0 0000"
                                      "0005 5678 9000 0000"
                                      "0101 0212 0234 0001");
    add("RLE4", rle4, indexed);

    BitmapFile bits24 = file;
    bits24.pixels = packRows(directRows(packed24), 24);
    add("24-bit", bits24, direct);
    BitmapFile topDown24 = bits24;
    topDown24.height = -3;
    topDown24.pixels = packRows(directRows(packed24), 24, true);
    add("24-bit top-down", topDown24, direct);
    BitmapFile gap24 = bits24; // rows start later than the headers end
    gap24.pixelOffset = 54 + 10;
    gap24.pixels.prepend(QByteArray(10, '\x7f'));
    add("24-bit with a gap before the rows", gap24, direct);
    BitmapFile zeroOffset = bits24; // an offset into the headers means "after the headers"
    zeroOffset.pixelOffset = 0;
    add("24-bit with offset 0", zeroOffset, direct);

    BitmapFile bits32 = file;
    bits32.bitCount = 32;
    bits32.pixels = packRows(directRows([](QRgb c) { return packed24(c) | 0x5a000000; }), 32);
    add("32-bit, fourth byte ignored", bits32, direct);
    BitmapFile fields32 = bits32;
    fields32.compression = 3;
    fields32.masks = {{0xff0000, 0xff00, 0xff, 0}};
    add("32-bit bit fields", fields32, direct);
    BitmapFile swapped32 = fields32;
    swapped32.masks = {{0xff, 0xff00, 0xff0000, 0}};
    swapped32.pixels = packRows(
        directRows([](QRgb c) { return quint32(qRed(c) | qGreen(c) << 8 | qBlue(c) << 16); }), 32);
    add("32-bit bit fields, red in the low byte", swapped32, direct);
    BitmapFile alpha32 = swapped32; // transparent pixels keep their colour in Qt's conversion
    alpha32.infoSize = 124;
    alpha32.masks = {{0xff00, 0xff0000, 0xff000000, 0xff}};
    alpha32.pixels = packRows(
        directRows([](QRgb c) { return quint32(qRed(c) << 8 | qGreen(c) << 16 | qBlue(c) << 24); }),
        32);
    add("32-bit V5 with a zero alpha channel", alpha32, direct);
    BitmapFile plainAlpha32 = bits32;
    plainAlpha32.infoSize = 108;
    plainAlpha32.masks = {{0xff0000, 0xff00, 0xff, 0xff000000}};
    plainAlpha32.pixels = packRows(directRows(packed24), 32);
    add("32-bit V4 uncompressed with an alpha mask", plainAlpha32, direct);

    BitmapFile bits16 = file;
    bits16.bitCount = 16;
    bits16.pixels = packRows(rows16(5), 16);
    add("16-bit 555", bits16, picture16(5));
    BitmapFile fields555 = bits16;
    fields555.compression = 3;
    fields555.masks = {{0x7c00, 0x03e0, 0x001f, 0}};
    add("16-bit 555 bit fields", fields555, picture16(5));
    BitmapFile fields565 = fields555;
    fields565.masks = {{0xf800, 0x07e0, 0x001f, 0}};
    fields565.pixels = packRows(rows16(6), 16);
    add("16-bit 565 bit fields", fields565, picture16(6));
    BitmapFile v5fields565 = fields565;
    v5fields565.infoSize = 124;
    v5fields565.height = -3;
    v5fields565.pixels = packRows(rows16(6), 16, true);
    add("16-bit 565 V5 top-down", v5fields565, picture16(6));

    BitmapFile os2 = bits24;
    os2.infoSize = 12;
    add("OS/2 12-byte header, 24-bit", os2, direct);
    BitmapFile os2Palette = bits8;
    os2Palette.infoSize = 12;
    add("OS/2 12-byte header, 8-bit with 3-byte entries", os2Palette, indexed);
    BitmapFile os2OneBit = bits1;
    os2OneBit.infoSize = 12;
    add("OS/2 12-byte header, 1-bit", os2OneBit, oneBit);
    BitmapFile os2v2 = bits24;
    os2v2.infoSize = 64;
    add("OS/2 64-byte header", os2v2, direct);
    BitmapFile v4 = bits24;
    v4.infoSize = 108;
    add("V4 header, 24-bit", v4, direct);
    BitmapFile v5 = bits8;
    v5.infoSize = 124;
    add("V5 header, 8-bit", v5, indexed);
    BitmapFile v5rle = rle8;
    v5rle.infoSize = 124;
    add("V5 header, RLE8", v5rle, indexed);
}

void TestPictureLoader::layouts()
{
    QFETCH(QByteArray, file);
    QFETCH(QImage, expected);
    const QImage picture = loadBytes(file);
    QCOMPARE(picture.format(), QImage::Format_BGR888);
    QCOMPARE(picture.size(), expected.size());
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            QVERIFY2(picture.pixel(x, y) == expected.pixel(x, y),
                     qPrintable(QStringLiteral("pixel %1,%2 is #%3, expected #%4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(picture.pixel(x, y) & 0xffffff, 6, 16, QChar('0'))
                                    .arg(expected.pixel(x, y) & 0xffffff, 6, 16, QChar('0'))));
    // Bytes are blue, green, red.
    const uchar *first = picture.constScanLine(0);
    QCOMPARE(qRgb(first[2], first[1], first[0]), expected.pixel(0, 0));
}

void TestPictureLoader::runLengthEdges_data()
{
    QTest::addColumn<int>("bitCount");
    QTest::addColumn<int>("height"); // negative: rows from the top
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<Rows>("expected"); // palette indexes, top row first

    // Every stream below is 4 pixels wide; skipped pixels must show entry 0, whatever memory held.
    QTest::newRow("encoded run past the row is cut")
        << 8 << 2 << QByteArray::fromHex("0601 0000 0402 0001") << Rows{{2, 2, 2, 2}, {1, 1, 1, 1}};
    QTest::newRow("absolute run past the row is cut")
        << 8 << 2 << QByteArray::fromHex("0007 01020304050607 00 0000 0403 0001")
        << Rows{{3, 3, 3, 3}, {1, 2, 3, 4}};
    QTest::newRow("delta skips pixels") << 8 << 3 << QByteArray::fromHex("0105 00020201 0107 0001")
                                        << Rows{{0, 0, 0, 0}, {0, 0, 0, 7}, {5, 0, 0, 0}};
    QTest::newRow("delta to the right of the row")
        << 8 << 2 << QByteArray::fromHex("0105 00020900 0106 0000 0108 0001")
        << Rows{{8, 0, 0, 0}, {5, 0, 0, 0}};
    QTest::newRow("early end of line")
        << 8 << 2 << QByteArray::fromHex("0205 0000 0106 0001") << Rows{{6, 0, 0, 0}, {5, 5, 0, 0}};
    QTest::newRow("early end of picture") << 8 << 3 << QByteArray::fromHex("0305 0001")
                                          << Rows{{0, 0, 0, 0}, {0, 0, 0, 0}, {5, 5, 5, 0}};
    QTest::newRow("delta past the picture ends it")
        << 8 << 2 << QByteArray::fromHex("0104 00020009 0105 0001")
        << Rows{{0, 0, 0, 0}, {4, 0, 0, 0}};
    QTest::newRow("rows past the picture are ignored")
        << 8 << 1 << QByteArray::fromHex("0409 0000 0403 0000 0403 0001") << Rows{{9, 9, 9, 9}};
    QTest::newRow("no end mark after the last end of line")
        << 8 << 2 << QByteArray::fromHex("0401 0000 0402 0000") << Rows{{2, 2, 2, 2}, {1, 1, 1, 1}};
    QTest::newRow("no end mark after a full last row")
        << 8 << 2 << QByteArray::fromHex("0401 0000 0402") << Rows{{2, 2, 2, 2}, {1, 1, 1, 1}};
    QTest::newRow("index past the palette is black")
        << 8 << 1 << QByteArray::fromHex("02ff 0001") << Rows{{255, 255, 0, 0}};
    QTest::newRow("top-down stream") << 8 << -2 << QByteArray::fromHex("0401 0000 0402 0001")
                                     << Rows{{1, 1, 1, 1}, {2, 2, 2, 2}};
    QTest::newRow("RLE4 encoded run alternates nibbles")
        << 4 << 1 << QByteArray::fromHex("0512 0001") << Rows{{1, 2, 1, 2}};
    QTest::newRow("RLE4 absolute run of three in two bytes")
        << 4 << 2 << QByteArray::fromHex("0003 1230 0000 0003 4560 0001")
        << Rows{{4, 5, 6, 0}, {1, 2, 3, 0}};
    QTest::newRow("RLE4 padded absolute run past the row is cut")
        << 4 << 1 << QByteArray::fromHex("0006 123456 00 0001") << Rows{{1, 2, 3, 4}};
    QTest::newRow("RLE4 delta skips pixels")
        << 4 << 2 << QByteArray::fromHex("0177 00020101 0199 0001")
        << Rows{{0, 0, 9, 0}, {7, 0, 0, 0}};
}

void TestPictureLoader::runLengthEdges()
{
    QFETCH(int, bitCount);
    QFETCH(int, height);
    QFETCH(QByteArray, stream);
    QFETCH(Rows, expected);

    BitmapFile file;
    file.width = 4;
    file.height = height;
    file.bitCount = quint16(bitCount);
    file.compression = bitCount == 8 ? 1 : 2;
    file.colourCount = 16;
    file.palette = testPalette(16);
    file.pixels = stream;
    const QImage picture = loadBytes(file.bytes());
    QCOMPARE(picture,
             indexedPicture(expected, file.palette).convertToFormat(QImage::Format_BGR888));
}

void TestPictureLoader::refusedFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");

    BitmapFile base;
    base.width = 5;
    base.height = 3;
    base.pixels = packRows(directRows(packed24), 24);
    const QByteArray valid = base.bytes();
    auto refused = [&](const char *name, const std::function<void(BitmapFile &)> &change,
                       const QString &message = NotValid) {
        BitmapFile file = base;
        change(file);
        QTest::newRow(name) << file.bytes() << message;
    };
    const QString tooLarge =
        QStringLiteral("Bitmap image is too large to load: %1 x %2 pixels (a picture holds at "
                       "most 268435456 pixels, as 16384 x 16384 does)");
    const QString tooWide = QStringLiteral("Bitmap image is too large to load: %1 x %2 pixels (a "
                                           "row holds at most 67108863 pixels)");

    QTest::newRow("signature only") << QByteArray("BM") << NotValid;
    QTest::newRow("cut inside the info header") << valid.left(30) << NotValid;
    QTest::newRow("headers only") << valid.left(54) << NotValid;

    for (quint32 size : {0u, 13u, 39u, 52u, 56u, 200u, 0xffffffffu})
        refused(qPrintable(QStringLiteral("info header size %1").arg(size)),
                [size](BitmapFile &f) { f.infoSize = size; });
    refused("zero width", [](BitmapFile &f) { f.width = 0; });
    refused("negative width", [](BitmapFile &f) { f.width = -5; });
    refused("zero height", [](BitmapFile &f) { f.height = 0; });
    refused("lowest height", [](BitmapFile &f) { f.height = INT_MIN; });
    refused("negative OS/2 width", [](BitmapFile &f) {
        f.infoSize = 12;
        f.width = -5;
    });
    refused(
        "wider than the reader holds", [](BitmapFile &f) { f.width = 16385 * 16384; },
        tooWide.arg(16385 * 16384).arg(3));
    refused(
        "row longer than a picture row holds",
        [](BitmapFile &f) {
            f.width = 70000000;
            f.height = 1;
        },
        tooWide.arg(70000000).arg(1));
    refused(
        "one row beyond the largest picture",
        [](BitmapFile &f) {
            f.width = 16384;
            f.height = 16385;
        },
        tooLarge.arg(16384).arg(16385));
    refused(
        "widest and highest",
        [](BitmapFile &f) {
            f.width = INT_MAX;
            f.height = -INT_MAX;
        },
        tooWide.arg(INT_MAX).arg(INT_MAX));
    refused("largest picture in a small file", [](BitmapFile &f) {
        f.width = 16384;
        f.height = 16384;
    });
    refused("zero planes", [](BitmapFile &f) { f.planes = 0; });
    refused("two planes", [](BitmapFile &f) { f.planes = 2; });
    for (quint16 bits : {0, 2, 7, 64, 65535})
        refused(qPrintable(QStringLiteral("%1 bits per pixel").arg(bits)),
                [bits](BitmapFile &f) { f.bitCount = bits; });
    refused("RLE8 on 24 bits", [](BitmapFile &f) { f.compression = 1; });
    refused("RLE4 on 8 bits", [](BitmapFile &f) {
        f.bitCount = 8;
        f.compression = 2;
    });
    refused("RLE8 on 4 bits", [](BitmapFile &f) {
        f.bitCount = 4;
        f.compression = 1;
    });
    refused("bit fields on 24 bits", [](BitmapFile &f) {
        f.compression = 3;
        f.masks = {{0xff0000, 0xff00, 0xff, 0}};
    });
    for (quint32 compression : {4u, 5u, 6u, 0xffffffffu})
        refused(qPrintable(QStringLiteral("compression %1").arg(compression)),
                [compression](BitmapFile &f) { f.compression = compression; });
    refused("palette of 257 entries", [](BitmapFile &f) {
        f.bitCount = 8;
        f.colourCount = 257;
        f.palette = testPalette(257);
        f.pixels = packRows(FiveByThreeIndexes, 8);
    });
    refused("palette count of 2^32 - 1", [](BitmapFile &f) {
        f.bitCount = 8;
        f.colourCount = 0xffffffff;
        f.palette = testPalette(16);
        f.pixels = packRows(FiveByThreeIndexes, 8);
    });
    refused("palette count beyond the file", [](BitmapFile &f) {
        f.bitCount = 1;
        f.colourCount = 200;
        f.palette = testPalette(2);
        f.pixels = packRows(OneBitIndexes, 1);
    });
    refused("truncated palette", [](BitmapFile &f) {
        f.bitCount = 8;
        f.palette = testPalette(100); // 256 entries implied
        f.pixels.clear();
    });
    refused("pixel offset past the end", [](BitmapFile &f) { f.pixelOffset = 54 + 48 + 1; });
    refused("pixel offset far past the end", [](BitmapFile &f) { f.pixelOffset = 0x7fffffff; });
    refused("negative pixel offset", [](BitmapFile &f) { f.pixelOffset = 0x80000000; });
    refused("pixel offset leaves the last row out", [](BitmapFile &f) { f.pixelOffset = 55; });
    refused("one pixel byte short", [](BitmapFile &f) { f.pixels.chop(1); });
    refused("last row missing", [](BitmapFile &f) { f.pixels.chop(16); });
    refused("1-bit rows missing", [](BitmapFile &f) {
        f.bitCount = 1;
        f.palette = testPalette(2);
        f.pixels = packRows(OneBitIndexes, 1).left(8);
    });
    refused("16-bit last row missing", [](BitmapFile &f) {
        f.bitCount = 16;
        f.pixels = packRows(rows16(5), 16);
        f.pixels.chop(12);
    });
    refused("32-bit half the rows", [](BitmapFile &f) {
        f.bitCount = 32;
        f.pixels = packRows(directRows(packed24), 32).left(30);
    });
    refused("bit field masks missing", [](BitmapFile &f) {
        f.bitCount = 32;
        f.compression = 3;
        f.pixels.clear();
    });
    refused("bit field mask of all ones", [](BitmapFile &f) {
        f.bitCount = 16;
        f.compression = 3;
        f.masks = {{0xffffffff, 0x03e0, 0x001f, 0}};
        f.pixels = packRows(rows16(5), 16);
    });

    auto runLength = [](const QByteArray &stream) {
        return [stream](BitmapFile &f) {
            f.bitCount = 8;
            f.compression = 1;
            f.colourCount = 16;
            f.palette = testPalette(16);
            f.pixels = stream;
        };
    };
    refused("RLE stream missing", runLength({}));
    refused("RLE run without its colour", runLength(QByteArray::fromHex("0301 0000 05")));
    refused("RLE absolute run cut short", runLength(QByteArray::fromHex("0005 0102")));
    refused("RLE absolute run without its padding", runLength(QByteArray::fromHex("0003 010203")));
    refused("RLE delta cut short", runLength(QByteArray::fromHex("0002 01")));
    refused("RLE escape cut short", runLength(QByteArray::fromHex("0501 00")));
    refused("RLE stream ends inside the picture", runLength(QByteArray::fromHex("0501 0000 0502")));
    refused("RLE4 stream ends inside the picture", [](BitmapFile &f) {
        f.bitCount = 4;
        f.compression = 2;
        f.palette = testPalette(16);
        f.pixels = QByteArray::fromHex("0512 0000");
    });
}

void TestPictureLoader::refusedFiles()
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

void TestPictureLoader::directRowsMatchQtReader_data()
{
    QTest::addColumn<int>("bitCount");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("topDown");
    QTest::addColumn<int>("paletteEntries");

    // Widths 1 to 5 give every padding a 24-bit row can have; 33 and 67 cross byte and word
    // boundaries of the packed depths.
    for (int bits : {1, 4, 8, 24, 32})
        for (int width : {1, 2, 3, 4, 5, 7, 33, 67})
            for (bool topDown : {false, true})
                QTest::addRow("%d-bit, width %d%s", bits, width, topDown ? ", top-down" : "")
                    << bits << width << topDown << (bits <= 8 ? 1 << bits : 0);
    QTest::newRow("8-bit, indexes past a 7-entry palette") << 8 << 33 << false << 7;
    QTest::newRow("4-bit, indexes past a 3-entry palette") << 4 << 9 << true << 3;
    QTest::newRow("1-bit, one-entry palette") << 1 << 19 << false << 1;
}

// Rows read directly into the picture are byte for byte what Qt's reader and conversion give.
void TestPictureLoader::directRowsMatchQtReader()
{
    QFETCH(int, bitCount);
    QFETCH(int, width);
    QFETCH(bool, topDown);
    QFETCH(int, paletteEntries);

    QRandomGenerator random(quint32(bitCount * 1000 + width));
    const int height = 5;
    Rows rows;
    for (int y = 0; y < height; ++y) {
        rows.append(QList<quint32>());
        for (int x = 0; x < width; ++x)
            rows.last().append(bitCount == 32   ? random.generate()
                               : bitCount == 24 ? random.bounded(1u << 24)
                                                : random.bounded(1u << bitCount));
    }
    BitmapFile file;
    file.width = width;
    file.height = topDown ? -height : height;
    file.bitCount = quint16(bitCount);
    if (paletteEntries) {
        file.colourCount = quint32(paletteEntries);
        for (int i = 0; i < paletteEntries; ++i)
            file.palette.append(random.generate() | 0xff000000);
    }
    file.pixels = packRows(rows, bitCount, topDown);

    const QImage picture = loadBytes(file.bytes());
    const QImage reference = readByQt(file.bytes());
    QCOMPARE(picture.format(), QImage::Format_BGR888);
    QCOMPARE(reference.format(), QImage::Format_BGR888);
    QCOMPARE(picture.size(), reference.size());
    for (int y = 0; y < height; ++y) {
        QVERIFY2(std::memcmp(picture.constScanLine(y), reference.constScanLine(y), 3 * width) == 0,
                 qPrintable(QStringLiteral("row %1 differs").arg(y)));
        const QByteArray padding(reinterpret_cast<const char *>(picture.constScanLine(y)) +
                                     3 * width,
                                 picture.bytesPerLine() - 3 * width);
        QCOMPARE(padding, QByteArray(padding.size(), '\0'));
    }
}

void TestPictureLoader::largestHeaderIsAccepted()
{
    // 16384 x 16384 in RLE needs only a short stream; read the header without loading it.
    BitmapFile file;
    file.width = 16384;
    file.height = 16384;
    file.bitCount = 8;
    file.compression = 1;
    file.palette = testPalette(256);
    file.pixels = QByteArray::fromHex("0001");
    QByteArray bytes = file.bytes();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const BitmapHeader header = BitmapHeader::read(buffer);
    QCOMPARE(header.width, 16384);
    QCOMPARE(header.height, 16384);
    QCOMPARE(header.pixelOffset, 14 + 40 + 256 * 4);
}

// A 600 dpi A4 scan in 16 bits goes through Qt's reader, which holds it at 32 bits per pixel:
// 139 MB, over Qt's default limit of 128 MB.
void TestPictureLoader::scanBeyondQtDefaultLimitLoads()
{
    const int width = 4960;
    const int height = 7016;
    BitmapFile file;
    file.width = width;
    file.height = height;
    file.bitCount = 16;
    const qint64 rowBytes = width * 2;
    const QString path = m_dir.filePath(QStringLiteral("a4-600dpi-16bit.bmp"));
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file.headers(rowBytes * height));
        // Bottom row pure blue (0x001f), every other row pure red (0x7c00).
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < width; ++x) {
            row[2 * x] = '\x1f';
            row[2 * x + 1] = '\0';
        }
        out.write(row);
        for (int x = 0; x < width; ++x) {
            row[2 * x] = '\0';
            row[2 * x + 1] = '\x7c';
        }
        for (int y = 1; y < height; ++y)
            out.write(row);
    }
    const QImage picture = loadPicture(path);
    QCOMPARE(picture.size(), QSize(width, height));
    QCOMPARE(picture.format(), QImage::Format_BGR888);
    QCOMPARE(picture.pixel(0, 0), qRgb(248, 0, 0));
    QCOMPARE(picture.pixel(width - 1, height - 2), qRgb(248, 0, 0));
    QCOMPARE(picture.pixel(width - 1, height - 1), qRgb(0, 0, 248));
    QFile::remove(path);
}

void TestPictureLoader::unreadableFile()
{
    const QString missing = m_dir.filePath(QStringLiteral("no such board.bmp"));
    try {
        loadPicture(missing);
        QFAIL("a missing file was loaded");
    } catch (const OstrelError &error) {
        QVERIFY2(
            error.message().startsWith(
                QStringLiteral("Cannot open file \"%1\"").arg(QDir::toNativeSeparators(missing))),
            qPrintable(error.message()));
    }
    QVERIFY_THROWS_EXCEPTION(OstrelError, loadPicture(m_dir.path()));
}

QTEST_GUILESS_MAIN(TestPictureLoader)
#include "test_picture_loader.moc"
