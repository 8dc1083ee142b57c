#include "PictureMaker.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// ostrel-convert as a script would call it: arguments in, exit status and file out.
class TestConvertCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void converts_data();
    void converts();
    void listsColours();
    void failsCleanly_data();
    void failsCleanly();

private:
    struct Result
    {
        int exitCode;
        QByteArray out, err;
    };
    Result convert(const QStringList &arguments);
    QTemporaryDir dir;
    QString picture;
};

void TestConvertCli::initTestCase()
{
    QVERIFY(dir.isValid());
    picture = dir.filePath("board.bmp");
    QVERIFY(makePicture({"##..##", "......", "..####"}).save(picture, "BMP"));
    QVERIFY(QImage(8, 8, QImage::Format_RGB32).save(dir.filePath("board.png"), "PNG"));
}

TestConvertCli::Result TestConvertCli::convert(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(OSTREL_CONVERT), arguments);
    if (!process.waitForFinished(60000))
        return {-1, {}, "did not finish"};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

void TestConvertCli::converts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray header = "PCB FILE 4\r\n";
    const QByteArray trailer = "1\r\nENDPCB\r\n";
    const QByteArray golden = readAll(OSTREL_TEST_DATA "/golden/three-runs.PCB");
    QTest::addRow("decimal colour") << QStringList{"-c", "255", "-x", "1000", "-y", "1000"}
                                    << "out.pcb" << golden;
    QTest::addRow("hex colour, repeated, default format")
        << QStringList{"--colour", "#FF0000", "-c", "255", "--xres=1000", "--yres=1000"} << "out.txt"
        << golden;
    QTest::addRow("picked colour") << QStringList{"--pick", "0,0", "-x", "1000", "-y", "1000"}
                                   << "out.PCB" << golden;
    QTest::addRow("ASC from the extension, first number, width and layer")
        << QStringList{"-c", "255", "-x", "1000", "-y", "500", "-w", "10", "-l", "6"} << "out.asc"
        << readAll(OSTREL_TEST_DATA "/golden/three-runs.ASC");
    QTest::addRow("first line number")
        << QStringList{"-c", "255", "-x", "1000", "-y", "500", "-w", "10", "-l", "6", "--first-id",
                       "41", "-f", "asc"}
        << "out.pcb"
        << readAll(OSTREL_TEST_DATA "/golden/three-runs.ASC")
               .replace("JTPOLY00000001", "JTPOLY00000041")
               .replace("JTPOLY00000002", "JTPOLY00000042")
               .replace("JTPOLY00000003", "JTPOLY00000043");
    QTest::addRow("mirror top-bottom, then pick on the new top row")
        << QStringList{"--mirror", "v", "--pick", "3,0", "-x", "1000", "-y", "1000"} << "m.pcb"
        << header + "FT\r\n2 2 5 2 2 1 1\r\nFT\r\n0 0 2 0 2 1 1\r\nFT\r\n4 0 5 0 2 1 1\r\n" + trailer;
    QTest::addRow("mirror left-right: the run at the left edge now ends at the right edge")
        << QStringList{"--mirror", "h", "-c", "255", "-x", "1000", "-y", "1000", "-l", "0", "-w", ""}
        << "h.pcb"
        << header + "FT\r\n0 2 2 2  0 1\r\nFT\r\n4 2 5 2  0 1\r\nFT\r\n0 0 4 0  0 1\r\n" + trailer;
    QTest::addRow("colour not in the picture") << QStringList{"-c", "#123456"} << "none.pcb"
                                               << header + trailer;
}

void TestConvertCli::converts()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    QFETCH(QByteArray, expected);
    const QString target = dir.filePath(output);
    QFile::remove(target);
    const Result result = convert(arguments << "-q" << picture << target);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    QCOMPARE(readAll(target), expected);
}

void TestConvertCli::listsColours()
{
    const Result result = convert({"--list-colours", picture});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QByteArray("16777215 #FFFFFF 10\n255 #FF0000 8\n"));
}

void TestConvertCli::failsCleanly_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QString bmp = QStringLiteral("%PICTURE%");
    const QString out = QStringLiteral("%OUT%");
    QTest::addRow("no colour") << QStringList{bmp, out} << 2 << "at least one trace colour";
    QTest::addRow("no output") << QStringList{"-c", "255", bmp} << 2 << "Usage:";
    QTest::addRow("bad colour") << QStringList{"-c", "red", bmp, out} << 2 << "Bad colour \"red\"";
    QTest::addRow("bad resolution") << QStringList{"-c", "255", "-x", "0", bmp, out} << 2
                                    << "X resolution \"0\"";
    QTest::addRow("bad layer") << QStringList{"-c", "255", "-l", "9", bmp, out} << 2
                               << "Bad layer \"9\"";
    QTest::addRow("bad format") << QStringList{"-c", "255", "-f", "dxf", bmp, out} << 2
                                << "Bad format";
    QTest::addRow("pick off the picture") << QStringList{"--pick", "6,0", bmp, out} << 2
                                          << "outside the 6 x 3 picture";
    QTest::addRow("unknown option") << QStringList{"--colr", "255", bmp, out} << 2 << "Usage:";
    QTest::addRow("not a bitmap") << QStringList{"-c", "255", "%PNG%", out} << 1
                                  << "Bitmap image is not valid";
    QTest::addRow("missing picture") << QStringList{"-c", "255", "%MISSING%", out} << 1
                                     << "missing.bmp";
    QTest::addRow("folder missing") << QStringList{"-c", "255", bmp, "%NOFOLDER%"} << 1
                                    << "Cannot create";
    QTest::addRow("disk full") << QStringList{"-c", "255", bmp, "/dev/full"} << 1
                               << "Cannot write \"/dev/full\"";
}

void TestConvertCli::failsCleanly()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const QString out = dir.filePath("failed.pcb");
    for (QString &argument : arguments) {
        argument.replace("%PICTURE%", picture).replace("%OUT%", out);
        argument.replace("%PNG%", dir.filePath("board.png"));
        argument.replace("%MISSING%", dir.filePath("missing.bmp"));
        argument.replace("%NOFOLDER%", dir.filePath("no/such/folder.pcb"));
    }
    const Result result = convert(arguments);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(QString::fromLocal8Bit(result.err).contains(message), result.err.constData());
    QVERIFY(!QFile::exists(out));
}

QTEST_GUILESS_MAIN(TestConvertCli)
#include "test_convert_cli.moc"
