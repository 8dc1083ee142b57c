#include "colour/AreaLabels.h"
#include "colour/ColourMatcher.h"
#include "colour/RowMatcher.h"
#include "colour/SpeckRemoval.h"

#include <QRandomGenerator>
#include <QTest>
#include <vector>

namespace {

// One character a pixel: '.' not copper, a digit the label.
std::vector<std::uint32_t> labelsOf(const QStringList &rows)
{
    std::vector<std::uint32_t> labels;
    for (const QString &row : rows)
        for (const QChar c : row)
            labels.push_back(c == QLatin1Char('.') ? 0 : std::uint32_t(c.digitValue()));
    return labels;
}

} // namespace

// Specks and pinholes taken out of labelled rows, and the same result whatever part of the
// picture is read.
class TestSpeckRemoval : public QObject
{
    Q_OBJECT

private slots:
    void smallAreasAndHoles_data();
    void smallAreasAndHoles();
    void blocksReadAsTheWholePicture();
};

void TestSpeckRemoval::smallAreasAndHoles_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QStringList>("expected");
    const QStringList specks{"1......", "...1...", "....1..", ".......", "11....."};
    QTest::newRow("nothing at 0") << specks << 0 << specks;
    QTest::newRow("a lone pixel and a pair across a corner")
        << specks << 1 << QStringList{".......", "...1...", "....1..", ".......", "11....."};
    QTest::newRow("pixels that touch at a corner are one area")
        << specks << 2 << QStringList{".......", ".......", ".......", ".......", "......."};
    const QStringList holes{"2222222", "2.22.22", "222.222", "2..2222", ".222222"};
    QTest::newRow("pinholes, apart when they touch at a corner only")
        << holes << 1 << QStringList{"2222222", "2222222", "2222222", "2..2222", ".222222"};
    QTest::newRow("no hole at the edge")
        << holes << 2 << QStringList{"2222222", "2222222", "2222222", "2222222", ".222222"};
    QTest::newRow("a hole as large as the limit")
        << QStringList{"11111", "1...1", "11111"} << 3 << QStringList{"11111", "11111", "11111"};
    QTest::newRow("a hole larger than the limit")
        << QStringList{"11111", "1...1", "11111"} << 2 << QStringList{"11111", "1...1", "11111"};
    QTest::newRow("a hole takes the label left of it")
        << QStringList{"1122", "1.22", "1122"} << 1 << QStringList{"1122", "1122", "1122"};
    QTest::newRow("an area counts the labels it joins")
        << QStringList{"12.", "...", "..3"} << 1 << QStringList{"12.", "...", "..."};
    QTest::newRow("a ring with its hole is an area of its own size")
        << QStringList{".....", ".111.", ".1.1.", ".111.", "....."} << 8
        << QStringList{".....", ".....", ".....", ".....", "....."};
}

void TestSpeckRemoval::smallAreasAndHoles()
{
    QFETCH(QStringList, rows);
    QFETCH(int, pixels);
    QFETCH(QStringList, expected);
    std::vector<std::uint32_t> labels = labelsOf(rows);
    removeSpecks(labels.data(), int(rows[0].size()), int(rows.size()), pixels);
    QCOMPARE(labels, labelsOf(expected));
}

void TestSpeckRemoval::blocksReadAsTheWholePicture()
{
    // Blobs of random sizes around the limit, as tall as it, scattered over a picture taller
    // than a block,
    // some of them touching: the rows read a block at a time, and any area of the picture,
    // are cleaned as the whole picture is.
    constexpr int width = 120, height = 300, pixels = 12;
    QImage picture(width, height, QImage::Format_BGR888);
    picture.fill(Qt::white);
    QRandomGenerator random(11);
    for (int blob = 0; blob < 700; ++blob) {
        const int x = int(random.bounded(width)), y = int(random.bounded(height));
        const int w = 1 + int(random.bounded(2)), h = 1 + int(random.bounded(12));
        const bool copper = random.bounded(3) != 0;
        for (int dy = 0; dy < h && y + dy < height; ++dy)
            for (int dx = 0; dx < w && x + dx < width; ++dx)
                picture.setPixelColor(x + dx, y + dy, copper ? Qt::black : Qt::white);
    }
    const ColourMatcher matcher({{0, 0}});
    RowMatcher plain(picture, matcher);
    std::vector<std::uint32_t> whole;
    for (int y = 0; y < height; ++y)
        whole.insert(whole.end(), plain.labelsOf(y), plain.labelsOf(y) + width);
    const std::vector<std::uint32_t> before = whole;
    removeSpecks(whole.data(), width, height, pixels);
    QVERIFY(whole != before);

    RowMatcher rows(picture, matcher, pixels);
    for (const int y : {0, 1, 63, 64, 200, 130, 299, 5}) {
        const std::uint32_t *row = rows.labelsOf(y);
        QVERIFY2(std::equal(row, row + width, whole.begin() + std::ptrdiff_t(y * width)),
                 qPrintable(QStringLiteral("row %1").arg(y)));
    }
    for (const QRect area : {QRect(30, 70, 40, 50), QRect(0, 250, width, 50), QRect(60, 0, 1, 1)}) {
        const std::vector<std::uint32_t> labels = areaLabels(picture, matcher, area, pixels);
        for (int y = 0; y < area.height(); ++y)
            QVERIFY2(std::equal(labels.begin() + std::ptrdiff_t(y * area.width()),
                                labels.begin() + std::ptrdiff_t((y + 1) * area.width()),
                                whole.begin() + std::ptrdiff_t((area.y() + y) * width + area.x())),
                     qPrintable(QStringLiteral("row %1 of the area at %2, %3")
                                    .arg(y)
                                    .arg(area.x())
                                    .arg(area.y())));
    }
}

QTEST_APPLESS_MAIN(TestSpeckRemoval)
#include "test_speck_removal.moc"
