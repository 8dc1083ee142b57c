#include "RowScanner.h"
#include "TrackGeometry.h"

#include <QRandomGenerator>
#include <QTest>
#include <vector>

namespace {

using Runs = std::vector<std::pair<int, int>>;

constexpr TraceColour copper = 0x0000ff; // pure red
constexpr TraceColour other = 0xffffff;

// One row from a pattern: '#' is copper, anything else white.
std::vector<unsigned char> makeRow(const char *pattern)
{
    std::vector<unsigned char> row;
    for (const char *p = pattern; *p; ++p) {
        const TraceColour c = *p == '#' ? copper : other;
        row.insert(row.end(), {uchar(blueOf(c)), uchar(greenOf(c)), uchar(redOf(c))});
    }
    return row;
}

Runs scan(const std::vector<unsigned char> &row, TraceColour colour)
{
    Runs runs;
    scanRow(row.data(), int(row.size() / 3), colour, [&](int a, int i) { runs.emplace_back(a, i); });
    return runs;
}

// The scan exactly as the rule reads, pixel by pixel, to check the fast scan against.
Runs referenceScan(const std::vector<unsigned char> &row, TraceColour colour)
{
    Runs runs;
    const int w1 = int(row.size() / 3) - 1;
    bool inRun = false;
    int a = 0;
    for (int i = 0; i <= w1; ++i) {
        const TraceColour v = row[3 * i + 2] | row[3 * i + 1] << 8 | row[3 * i] << 16;
        if (v == colour && !inRun) {
            inRun = true;
            a = i;
        }
        if (inRun && (v != colour || i == w1)) {
            inRun = false;
            runs.emplace_back(a, i);
        }
    }
    return runs;
}

} // namespace

class TestRowScanner : public QObject
{
    Q_OBJECT

private slots:
    void scaleIsSinglePrecision();
    void columnToMils_data();
    void columnToMils();
    void runs_data();
    void runs();
    void fastScanMatchesRule();
};

void TestRowScanner::scaleIsSinglePrecision()
{
    QCOMPARE(double(milsPerPixel(600)), 1.66666662693023681640625);
    QCOMPARE(double(milsPerPixel(1200)), 0.833333313465118408203125);
    QCOMPARE(double(milsPerPixel(400)), 2.5);
}

void TestRowScanner::columnToMils_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<QList<qint64>>("mils");
    QTest::addRow("600 dpi, first twelve columns")
        << 600 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}
        << QList<qint64>{0, 2, 3, 5, 7, 8, 10, 12, 13, 15, 17, 18};
    QTest::addRow("1200 dpi: 9 x c falls just below 7.5")
        << 1200 << QList<int>{9, 3} << QList<qint64>{7, 2};
    QTest::addRow("400 dpi: halves go to the even neighbour")
        << 400 << QList<int>{1, 3, 5} << QList<qint64>{2, 8, 12};
    QTest::addRow("2000 dpi: halves go to the even neighbour")
        << 2000 << QList<int>{1, 3, 5} << QList<qint64>{0, 2, 2};
    QTest::addRow("1000 dpi is one mil a pixel")
        << 1000 << QList<int>{0, 99, 100000} << QList<qint64>{0, 99, 100000};
    QTest::addRow("1 dpi: products beyond 32 bits")
        << 1 << QList<int>{3000000} << QList<qint64>{3000000000LL};
}

void TestRowScanner::columnToMils()
{
    QFETCH(int, dpi);
    QFETCH(QList<int>, columns);
    QFETCH(QList<qint64>, mils);
    const float c = milsPerPixel(dpi);
    for (qsizetype k = 0; k < columns.size(); ++k)
        QCOMPARE(toMils(columns[k], c), mils[k]);
}

void TestRowScanner::runs_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QList<int>>("expected"); // first, end pairs
    QTest::addRow("whole row ends at the last pixel, not past it") << QByteArray(100, '#')
                                                                    << QList<int>{0, 99};
    QTest::addRow("closed by another colour ends at that pixel") << QByteArray("..###.")
                                                                 << QList<int>{2, 5};
    QTest::addRow("one pixel in the last column") << QByteArray(".....#") << QList<int>{5, 5};
    QTest::addRow("one pixel alone in the row") << QByteArray("#") << QList<int>{0, 0};
    QTest::addRow("two runs split by one pixel") << QByteArray("##.##.")
                                                 << QList<int>{0, 2, 3, 5};
    QTest::addRow("no copper") << QByteArray("......") << QList<int>{};
    QTest::addRow("run crossing a sixteen-pixel block")
        << QByteArray(14, '.') + QByteArray(5, '#') + QByteArray(20, '.') << QList<int>{14, 19};
    QTest::addRow("run through blocks to the right edge")
        << QByteArray(3, '.') + QByteArray(45, '#') << QList<int>{3, 47};
}

void TestRowScanner::runs()
{
    QFETCH(QByteArray, pattern);
    QFETCH(QList<int>, expected);
    Runs want;
    for (qsizetype k = 0; k + 1 < expected.size(); k += 2)
        want.emplace_back(expected[k], expected[k + 1]);
    QCOMPARE(scan(makeRow(pattern.constData()), copper), want);
    QVERIFY2(scan(makeRow(pattern.constData()), 0x1000000 | copper).empty(),
             "a value with a top byte matches no pixel");
}

void TestRowScanner::fastScanMatchesRule()
{
    // Rows of three colours that differ in one byte only, across every block phase.
    QRandomGenerator random(7);
    const TraceColour colours[] = {0x00ff00, 0x01ff00, 0x00ff01};
    for (int width = 1; width <= 130; ++width) {
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<unsigned char> row;
            TraceColour c = colours[0];
            for (int i = 0; i < width; ++i) {
                if (random.bounded(4) == 0)
                    c = colours[random.bounded(3)];
                row.insert(row.end(), {uchar(blueOf(c)), uchar(greenOf(c)), uchar(redOf(c))});
            }
            for (const TraceColour colour : colours)
                QCOMPARE(scan(row, colour), referenceScan(row, colour));
        }
    }
}

QTEST_APPLESS_MAIN(TestRowScanner)
#include "test_row_scanner.moc"
