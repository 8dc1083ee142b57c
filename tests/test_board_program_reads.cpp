#include "PictureMaker.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// A real board program (pcb-rnd) loads our files and finds the tracks the picture holds.
class TestBoardProgramReads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tracksAsDrawn_data();
    void tracksAsDrawn();

private:
    QTemporaryDir dir;
    QString picture;
};

void TestBoardProgramReads::initTestCase()
{
    if (!QFile::exists(OSTREL_PCBRND_COUNT))
        QSKIP("the pcbrnd-count tool is not beside the project");
    if (QStandardPaths::findExecutable("pcb-rnd").isEmpty())
        QSKIP("pcb-rnd is not installed");
    QVERIFY(dir.isValid());
    picture = dir.filePath("board.bmp");
    QVERIFY(makePicture({"#.##......", //
                         "......####",
                         "..........",
                         "##########"})
                .save(picture, "BMP"));
}

void TestBoardProgramReads::tracksAsDrawn_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("layer");
    for (const char *suffix : {"pcb", "asc"})
        for (int layer = 1; layer <= 8; ++layer)
            QTest::addRow("%s layer %d", suffix, layer) << QString(suffix) << layer;
}

void TestBoardProgramReads::tracksAsDrawn()
{
    QFETCH(QString, suffix);
    QFETCH(int, layer);
    const QString output = dir.filePath(QStringLiteral("board%1.%2").arg(layer).arg(suffix));
    // 500 x 250 dpi: a pixel is 2 mils wide and 4 mils high; row 3 lies at y = 0.
    QProcess convert;
    convert.start(OSTREL_CONVERT, {"-q", "-c", "255", "-x", "500", "-y", "250", "-w", "7", "-l",
                                   QString::number(layer), picture, output});
    QVERIFY(convert.waitForFinished(60000));
    QCOMPARE(convert.exitCode(), 0);

    QProcess count;
    QStringList arguments{"--quiet"};
    // pcb-rnd 3.0.6 misreads a line item that directly follows a *REMARK* line (a fault of its
    // reader, our header is fixed); the tool loads a copy with one empty line there.
    if (suffix == "asc")
        arguments << "--pads-blank-line";
    count.start(OSTREL_PCBRND_COUNT, arguments << output);
    QVERIFY(count.waitForFinished(300000));
    QVERIFY2(count.exitCode() == 0, count.readAllStandardError().constData());
    const QByteArray l = QByteArray::number(layer);
    QCOMPARE(count.readAllStandardOutput(), QByteArray("0 0 18 0 7 " + l + "\n" +
                                                       "0 12 2 12 7 " + l + "\n" +
                                                       "4 12 8 12 7 " + l + "\n" +
                                                       "12 8 18 8 7 " + l + "\n" +
                                                       "tracks: 4\n"));
}

QTEST_GUILESS_MAIN(TestBoardProgramReads)
#include "test_board_program_reads.moc"
