#include "colour/ColourMatcher.h"
#include "formats/AscFormat.h"
#include "formats/OutputFormat.h"
#include "formats/PcbFormat.h"
#include "formats/TrackGeometry.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

OutputSettings settingsFor(std::int32_t width, std::int32_t height, std::int32_t dpi,
                           std::string widthText = "2", std::int32_t layer = 1)
{
    OutputSettings settings;
    settings.pictureWidth = width;
    settings.pictureHeight = height;
    settings.xres = settings.yres = dpi;
    settings.widthText = std::move(widthText);
    settings.layer = layer;
    return settings;
}

QByteArray trackRecord(const OutputFormat &format, const OutputSettings &settings,
                       const TrackShape &track)
{
    std::string out = "kept";
    format.createWriter(settings)->track(out, track);
    return QByteArray::fromStdString(out);
}

} // namespace

// Track records, headers and trailers byte for byte (every line ends with CR LF), the pixel to
// mil rule, and the table of formats.
class TestTrackFormat : public QObject
{
    Q_OBJECT

private slots:
    void scaleIsSinglePrecision();
    void columnToMils_data();
    void columnToMils();
    void pcbRecord_data();
    void pcbRecord();
    void ascRecords();
    void ascNumbersNeverWrap();
    void tracksFollowTheScanRule();
    void headersAndTrailers();
    void formatTable();
};

void TestTrackFormat::scaleIsSinglePrecision()
{
    QCOMPARE(double(milsPerPixel(600)), 1.66666662693023681640625);
    QCOMPARE(double(milsPerPixel(1200)), 0.833333313465118408203125);
    QCOMPARE(double(milsPerPixel(400)), 2.5);
}

void TestTrackFormat::columnToMils_data()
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
    QTest::addRow("1 dpi: products beyond 32 bits")
        << 1 << QList<int>{3000000} << QList<qint64>{3000000000LL};
}

void TestTrackFormat::columnToMils()
{
    QFETCH(int, dpi);
    QFETCH(QList<int>, columns);
    QFETCH(QList<qint64>, mils);
    const float c = milsPerPixel(dpi);
    for (qsizetype k = 0; k < columns.size(); ++k)
        QCOMPARE(toMils(columns[k], c), mils[k]);
}

void TestTrackFormat::pcbRecord_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QByteArray>("widthText");
    QTest::addColumn<int>("layer");
    QTest::addColumn<QList<int>>("track"); // row, first, end
    QTest::addColumn<QByteArray>("expected");
    QTest::addRow("a whole top row ends at the last pixel, not past it")
        << 100 << 11 << 1000 << QByteArray("2") << 1 << QList<int>{0, 0, 100}
        << QByteArray("FT\r\n0 10 99 10 2 1 1\r\n");
    QTest::addRow("closed by another colour: ends at that pixel")
        << 6 << 1 << 1000 << QByteArray("2") << 1 << QList<int>{0, 2, 5}
        << QByteArray("FT\r\n2 0 5 0 2 1 1\r\n");
    QTest::addRow("one pixel in the last column")
        << 6 << 1 << 1000 << QByteArray("2") << 1 << QList<int>{0, 5, 6}
        << QByteArray("FT\r\n5 0 5 0 2 1 1\r\n");
    QTest::addRow("empty width leaves two blanks")
        << 10 << 3 << 1000 << QByteArray() << 6 << QList<int>{2, 3, 5}
        << QByteArray("FT\r\n3 0 5 0  6 1\r\n");
    QTest::addRow("no layer, 600 dpi")
        << 20 << 4 << 600 << QByteArray("12") << 0 << QList<int>{1, 3, 11}
        << QByteArray("FT\r\n5 3 18 3 12 0 1\r\n");
}

void TestTrackFormat::pcbRecord()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, dpi);
    QFETCH(QByteArray, widthText);
    QFETCH(int, layer);
    QFETCH(QList<int>, track);
    QFETCH(QByteArray, expected);
    QCOMPARE(trackRecord(pcbFormat(),
                         settingsFor(width, height, dpi, widthText.toStdString(), layer),
                         {track[0], track[1], track[2], 0}),
             "kept" + expected);
}

void TestTrackFormat::ascRecords()
{
    // Numbers follow the last one given out, at least eight digits, longer ones in full.
    OutputSettings settings = settingsFor(100, 11, 1000, "10", 8);
    settings.lineIdBefore = 99999999;
    const auto writer = ascFormat().createWriter(settings);
    std::string out;
    writer->track(out, {0, 0, 100, 0});
    writer->track(out, {10, 7, 8, 1});
    QCOMPARE(QByteArray::fromStdString(out),
             QByteArray("JTPOLY100000000          LINES    0    10   1\r\n"
                        "OPEN   2   10  8\r\n"
                        "0      0\r\n"
                        "99     0\r\n"
                        "JTPOLY100000001          LINES    7    0   1\r\n"
                        "OPEN   2   10  8\r\n"
                        "0      0\r\n"
                        "1     0\r\n"));
    QCOMPARE(writer->lastLineId(), 100000001);

    settings.widthText.clear();
    settings.lineIdBefore = 0;
    out.clear();
    ascFormat().createWriter(settings)->track(out, {10, 7, 8, 0});
    QCOMPARE(QByteArray::fromStdString(out),
             QByteArray("JTPOLY00000001          LINES    7    0   1\r\n"
                        "OPEN   2     8\r\n"
                        "0      0\r\n"
                        "1     0\r\n"));
}

void TestTrackFormat::ascNumbersNeverWrap()
{
    OutputSettings settings = settingsFor(10, 1, 1000);
    settings.lineIdBefore = 2147483646;
    const auto writer = ascFormat().createWriter(settings);
    std::string out;
    writer->track(out, {0, 0, 1, 0});
    QVERIFY(out.starts_with("JTPOLY2147483647 "));
    QVERIFY_THROWS_EXCEPTION(std::exception, writer->track(out, {0, 2, 3, 0}));
}

void TestTrackFormat::tracksFollowTheScanRule()
{
    // Records from the matching rule's runs and the writer, against the scan rule as it reads:
    // a run starts at its first pixel and ends at the first pixel of another colour, or at its
    // own last pixel at the right edge.
    QRandomGenerator random(3);
    const TraceColour palette[] = {0x00ff00, 0x01ff00, 0xffffff};
    for (int width = 1; width <= 70; ++width) {
        QImage picture(width, 3, QImage::Format_BGR888);
        for (int y = 0; y < 3; ++y) {
            uchar *line = picture.scanLine(y);
            for (int x = 0; x < width; ++x) {
                const TraceColour c = palette[random.bounded(3)];
                line[3 * x] = uchar(blueOf(c));
                line[3 * x + 1] = uchar(greenOf(c));
                line[3 * x + 2] = uchar(redOf(c));
            }
        }
        const OutputSettings settings = settingsFor(width, 3, 600);
        for (const TraceColour colour : {palette[0], palette[1]}) {
            std::string expected, actual;
            const float c = milsPerPixel(600);
            for (int r = 0; r < 3; ++r) {
                int a = -1;
                for (int i = 0; i < width; ++i) {
                    const bool match = colourAt(picture, i, r) == colour;
                    if (match && a < 0)
                        a = i;
                    if (a >= 0 && (!match || i == width - 1)) {
                        const auto y = std::to_string(toMils(2 - r, c));
                        expected += "FT\r\n" + std::to_string(toMils(a, c)) + " " + y + " " +
                                    std::to_string(toMils(i, c)) + " " + y + " 2 1 1\r\n";
                        a = -1;
                    }
                }
            }
            const ColourMatcher matcher({{colour, 0}});
            const auto writer = pcbFormat().createWriter(settings);
            std::vector<std::uint32_t> labels(std::size_t(width) + 0);
            for (int r = 0; r < 3; ++r)
                matcher.forEachRun(picture.constScanLine(r), width, labels.data(),
                                   [&](int first, int end, std::uint32_t item) {
                                       writer->track(actual, {r, first, end, item});
                                   });
            QCOMPARE(QByteArray::fromStdString(actual), QByteArray::fromStdString(expected));
        }
    }
}

void TestTrackFormat::headersAndTrailers()
{
    const auto whole = [](const OutputFormat &format) {
        std::string out;
        const auto writer = format.createWriter(settingsFor(1, 1, 600));
        writer->header(out);
        writer->trailer(out);
        return QByteArray::fromStdString(out);
    };
    QCOMPARE(whole(pcbFormat()), QByteArray("PCB FILE 4\r\n1\r\nENDPCB\r\n"));
    QCOMPARE(whole(ascFormat()),
             QByteArray("!PADS-POWERPCB-V2.1-MILS! DESIGN DATABASE ASCII FILE 1.0\r\n"
                        "*LINES*      LINES ITEMS\r\n"
                        "*REMARK*  NAME  TYPE  XLOC YLOC PIECES TEXT\r\n"
                        "*REMARK*  PIECETYPE  CORNERS WIDTH LEVEL PINNUM\r\n"
                        "*REMARK*  XLOC YLOC BEGINANGLE DELTAANGLE\r\n"
                        "*REMARK*  XLOC YLOC ORI  LEVEL  HEIGHT WIDTH  MIRRORED\r\n"
                        "*END*     OF ASCII OUTPUT FILE\r\n"));
}

void TestTrackFormat::formatTable()
{
    QCOMPARE(pcbFormat().filter, QStringLiteral("PCB|*.PCB"));
    QCOMPARE(pcbFormat().dialogFilter(), QStringLiteral("PCB (*.PCB)"));
    QCOMPARE(pcbFormat().defaultExtension, QStringLiteral(".PCB"));
    QCOMPARE(ascFormat().filter, QStringLiteral("ASC|*.ASC"));
    QCOMPARE(ascFormat().defaultExtension, QStringLiteral(".ASC"));
    for (const OutputFormat *format : outputFormats()) {
        QCOMPARE(formatNamed(format->name.toLower()), format);
        for (const QString &extension : format->extensions)
            QCOMPARE(formatForPath(QStringLiteral("dir.x/board.") + extension.toUpper()), format);
        QVERIFY(!format->shapes.isEmpty());
    }
    QCOMPARE(formatNamed(QStringLiteral("dxf")), nullptr);
    QCOMPARE(formatForPath(QStringLiteral("board.txt")), nullptr);
}

QTEST_APPLESS_MAIN(TestTrackFormat)
#include "test_track_format.moc"
