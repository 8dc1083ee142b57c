#include "OutputFormat.h"

#include <QTest>

// Records, headers and trailers byte for byte; every line ends with CR LF.
class TestTrackFormat : public QObject
{
    Q_OBJECT

private slots:
    void pcbRecord_data();
    void pcbRecord();
    void ascRecord_data();
    void ascRecord();
    void headersAndTrailers();
    void dialogTexts();
};

void TestTrackFormat::pcbRecord_data()
{
    QTest::addColumn<qint64>("x1");
    QTest::addColumn<qint64>("x2");
    QTest::addColumn<qint64>("y");
    QTest::addColumn<QByteArray>("mil");
    QTest::addColumn<QByteArray>("cen");
    QTest::addColumn<QByteArray>("expected");
    QTest::addRow("example") << 0LL << 99LL << 10LL << QByteArray("2") << QByteArray("1")
                             << QByteArray("FT\r\n0 10 99 10 2 1 1\r\n");
    QTest::addRow("empty width leaves two blanks")
        << 3LL << 5LL << 0LL << QByteArray() << QByteArray("6") << QByteArray("FT\r\n3 0 5 0  6 1\r\n");
    QTest::addRow("no layer") << 1LL << 2LL << 3LL << QByteArray("12") << QByteArray("0")
                              << QByteArray("FT\r\n1 3 2 3 12 0 1\r\n");
    QTest::addRow("64-bit and negative")
        << qint64(-5) << qint64(5000000000LL) << qint64(-1) << QByteArray("8") << QByteArray("8")
        << QByteArray("FT\r\n-5 -1 5000000000 -1 8 8 1\r\n");
}

void TestTrackFormat::pcbRecord()
{
    QFETCH(qint64, x1);
    QFETCH(qint64, x2);
    QFETCH(qint64, y);
    QFETCH(QByteArray, mil);
    QFETCH(QByteArray, cen);
    QFETCH(QByteArray, expected);
    std::string out = "kept";
    TrackFormat::appendPcbRecord(out, x1, y, x2, y, mil.toStdString(), cen.toStdString());
    QCOMPARE(QByteArray::fromStdString(out), "kept" + expected);
}

void TestTrackFormat::ascRecord_data()
{
    QTest::addColumn<qint32>("lineId");
    QTest::addColumn<qint64>("x1");
    QTest::addColumn<qint64>("x2");
    QTest::addColumn<qint64>("y");
    QTest::addColumn<QByteArray>("mil");
    QTest::addColumn<QByteArray>("cen");
    QTest::addColumn<QByteArray>("expected");
    QTest::addRow("example") << 1 << 0LL << 99LL << 10LL << QByteArray("2") << QByteArray("1")
                             << QByteArray("JTPOLY00000001          LINES    0    10   1\r\n"
                                           "OPEN   2   2  1\r\n"
                                           "0      0\r\n"
                                           "99     0\r\n");
    QTest::addRow("empty width leaves five blanks")
        << 12345678 << 7LL << 7LL << 0LL << QByteArray() << QByteArray("0")
        << QByteArray("JTPOLY12345678          LINES    7    0   1\r\n"
                      "OPEN   2     0\r\n"
                      "0      0\r\n"
                      "0     0\r\n");
    QTest::addRow("nine digits written in full")
        << 123456789 << 2LL << 5LL << 3LL << QByteArray("10") << QByteArray("8")
        << QByteArray("JTPOLY123456789          LINES    2    3   1\r\n"
                      "OPEN   2   10  8\r\n"
                      "0      0\r\n"
                      "3     0\r\n");
    QTest::addRow("largest number") << 2147483647 << 0LL << 1LL << 0LL << QByteArray("1")
                                    << QByteArray("1")
                                    << QByteArray("JTPOLY2147483647          LINES    0    0   1\r\n"
                                                  "OPEN   2   1  1\r\n"
                                                  "0      0\r\n"
                                                  "1     0\r\n");
    QTest::addRow("negative number keeps eight digits")
        << -5 << 0LL << 1LL << 0LL << QByteArray("1") << QByteArray("1")
        << QByteArray("JTPOLY-00000005          LINES    0    0   1\r\n"
                      "OPEN   2   1  1\r\n"
                      "0      0\r\n"
                      "1     0\r\n");
}

void TestTrackFormat::ascRecord()
{
    QFETCH(qint32, lineId);
    QFETCH(qint64, x1);
    QFETCH(qint64, x2);
    QFETCH(qint64, y);
    QFETCH(QByteArray, mil);
    QFETCH(QByteArray, cen);
    QFETCH(QByteArray, expected);
    std::string out;
    TrackFormat::appendAscRecord(out, lineId, x1, y, x2, y, mil.toStdString(), cen.toStdString());
    QCOMPARE(QByteArray::fromStdString(out), expected);
}

void TestTrackFormat::headersAndTrailers()
{
    QCOMPARE(TrackFormat::header(OutputFormat::Pcb) + TrackFormat::trailer(OutputFormat::Pcb),
             QByteArray("PCB FILE 4\r\n1\r\nENDPCB\r\n"));
    QCOMPARE(TrackFormat::header(OutputFormat::Asc) + TrackFormat::trailer(OutputFormat::Asc),
             QByteArray("!PADS-POWERPCB-V2.1-MILS! DESIGN DATABASE ASCII FILE 1.0\r\n"
                        "*LINES*      LINES ITEMS\r\n"
                        "*REMARK*  NAME  TYPE  XLOC YLOC PIECES TEXT\r\n"
                        "*REMARK*  PIECETYPE  CORNERS WIDTH LEVEL PINNUM\r\n"
                        "*REMARK*  XLOC YLOC BEGINANGLE DELTAANGLE\r\n"
                        "*REMARK*  XLOC YLOC ORI  LEVEL  HEIGHT WIDTH  MIRRORED\r\n"
                        "*END*     OF ASCII OUTPUT FILE\r\n"));
}

void TestTrackFormat::dialogTexts()
{
    QCOMPARE(TrackFormat::filter(OutputFormat::Pcb), QStringLiteral("PCB|*.PCB"));
    QCOMPARE(TrackFormat::filter(OutputFormat::Asc), QStringLiteral("ASC|*.ASC"));
    QCOMPARE(TrackFormat::defaultExtension(OutputFormat::Pcb), QStringLiteral(".PCB"));
    QCOMPARE(TrackFormat::defaultExtension(OutputFormat::Asc), QStringLiteral(".ASC"));
}

QTEST_APPLESS_MAIN(TestTrackFormat)
#include "test_track_format.moc"
