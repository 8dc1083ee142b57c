#include "colour/ColourMatcher.h"
#include "formats/PcbFormat.h"
#include "picture/PictureMirror.h"

#include <QTest>

#include <cstring>

namespace {

// Every pixel different, and its three channels different from each other, so that a swap of
// the wrong pixel or of channels within a pixel shows.
QRgb colourAt(int x, int y)
{
    return qRgb(16 * x + 1, 16 * y + 2, (x * 7 + y * 3 + 100) % 256);
}

// Row padding, where there is any, holds a marker for its row that mirroring must leave alone.
QImage numberedPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_BGR888);
    for (int y = 0; y < height; ++y) {
        uchar *row = picture.scanLine(y);
        std::memset(row, 0xe0 + y, picture.bytesPerLine());
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, colourAt(x, y));
    }
    return picture;
}

QByteArray allBytes(const QImage &picture)
{
    return QByteArray(reinterpret_cast<const char *>(picture.constBits()), picture.sizeInBytes());
}

QByteArray padding(const QImage &picture, int y)
{
    const qsizetype pixels = 3 * qsizetype(picture.width());
    return QByteArray(reinterpret_cast<const char *>(picture.constScanLine(y)) + pixels,
                      picture.bytesPerLine() - pixels);
}

} // namespace

// Left-right and top-bottom mirrors of the picture, in place.
class TestPictureMirror : public QObject
{
    Q_OBJECT

private slots:
    void mirrors_data();
    void mirrors();
    void mirrorOfSharedPictureLeavesTheCopy();
    void leftEdgeRunEndsAtTheRightEdgeAfterMirror();
};

void TestPictureMirror::mirrors_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    QTest::newRow("1 x 1") << 1 << 1;
    QTest::newRow("W = 5, H = 4: columns 0-4, 1-3, rows 0-3, 1-2") << 5 << 4;
    QTest::newRow("odd sizes, padded rows") << 7 << 5;
    QTest::newRow("even sizes, unpadded rows") << 4 << 6;
    QTest::newRow("one row") << 6 << 1;
    QTest::newRow("one column, padded rows") << 1 << 3;
    QTest::newRow("two by two, padded rows") << 2 << 2;
}

void TestPictureMirror::mirrors()
{
    QFETCH(int, width);
    QFETCH(int, height);
    const QImage original = numberedPicture(width, height);

    QImage picture = original;
    mirrorHorizontally(picture);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            QVERIFY2(picture.pixel(x, y) == colourAt(width - 1 - x, y),
                     qPrintable(QStringLiteral("left-right: pixel %1,%2").arg(x).arg(y)));
    mirrorHorizontally(picture);
    QCOMPARE(allBytes(picture), allBytes(original));

    mirrorVertically(picture);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            QVERIFY2(picture.pixel(x, y) == colourAt(x, height - 1 - y),
                     qPrintable(QStringLiteral("top-bottom: pixel %1,%2").arg(x).arg(y)));
    for (int y = 0; y < height; ++y)
        QCOMPARE(padding(picture, y), padding(original, y));
    mirrorVertically(picture);
    QCOMPARE(allBytes(picture), allBytes(original));
}

// Workers read a copy of the picture; mirroring the window's picture must not change it.
void TestPictureMirror::mirrorOfSharedPictureLeavesTheCopy()
{
    QImage picture = numberedPicture(5, 4);
    const QImage copy = picture;
    const QByteArray before = allBytes(copy);
    mirrorHorizontally(picture);
    mirrorVertically(picture);
    QCOMPARE(allBytes(copy), before);
    QCOMPARE(picture.pixel(0, 0), colourAt(4, 3));
}

// A run from the left edge moves to the right edge, where its end is its own last column.
void TestPictureMirror::leftEdgeRunEndsAtTheRightEdgeAfterMirror()
{
    QImage picture(6, 1, QImage::Format_BGR888);
    picture.fill(Qt::white);
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    picture.setPixel(1, 0, qRgb(255, 0, 0));
    OutputSettings settings;
    settings.pictureWidth = 6;
    settings.pictureHeight = 1;
    settings.xres = settings.yres = 1000;
    const auto tracks = [&] {
        std::string records;
        const auto writer = pcbFormat().createWriter(settings);
        std::vector<std::uint32_t> labels(6);
        ColourMatcher({{255, 0}})
            .forEachRun(picture.constScanLine(0), 6, labels.data(),
                        [&](int first, int end, std::uint32_t item) {
                            writer->track(records, {0, first, end, item});
                        });
        return QByteArray::fromStdString(records);
    };
    QCOMPARE(tracks(), QByteArray("FT\r\n0 0 2 0 2 1 1\r\n"));
    mirrorHorizontally(picture);
    QCOMPARE(tracks(), QByteArray("FT\r\n4 0 5 0 2 1 1\r\n"));
}

QTEST_GUILESS_MAIN(TestPictureMirror)
#include "test_picture_mirror.moc"
