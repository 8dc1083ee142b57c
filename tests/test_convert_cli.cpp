#include "OstrelVersion.h"
#include "PictureMaker.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every option's names ("-c", "--colour") in the option column of --help, sorted.
QStringList optionsOfHelp(const QString &help)
{
    static const QRegularExpression optionLine(QStringLiteral("^  (-.*?)(?:  |$)"));
    static const QRegularExpression name(QStringLiteral("(?:^|, )(--?[A-Za-z0-9][A-Za-z0-9-]*)"));
    QStringList names;
    bool inOptions = false;
    for (const QString &line : help.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1Char(' ')))
            inOptions = line == QLatin1String("Options:");
        const auto match = optionLine.match(line);
        if (!inOptions || !match.hasMatch())
            continue;
        for (auto it = name.globalMatch(match.captured(1)); it.hasNext();)
            names.append(it.next().captured(1));
    }
    names.sort();
    return names;
}

// The option names in the headings (the line after .TP or .TQ) of a manual page's OPTIONS
// section, sorted.
QStringList optionsOfManualPage(const QString &page)
{
    static const QRegularExpression name(
        QStringLiteral("(?:^|[\\s\"])((?:\\\\-){1,2}[A-Za-z0-9](?:[A-Za-z0-9]|\\\\-)*)"));
    QStringList names;
    bool inOptions = false, heading = false;
    for (const QString &line : page.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String(".SH ")))
            inOptions = line == QLatin1String(".SH OPTIONS");
        if (!inOptions)
            continue;
        if (heading)
            for (auto it = name.globalMatch(line); it.hasNext();)
                names.append(
                    it.next().captured(1).replace(QLatin1String("\\-"), QLatin1String("-")));
        heading = line == QLatin1String(".TP") || line == QLatin1String(".TQ");
    }
    names.sort();
    return names;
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
    void picksFormatAndShapes_data();
    void picksFormatAndShapes();
    void listsColours();
    void failsCleanly_data();
    void failsCleanly();
    void tolerances_data();
    void tolerances();
    void backgroundPicks_data();
    void backgroundPicks();
    void neverReplacesThePicture();
    void despeckle_data();
    void despeckle();
    void resolutionFromThePicture();
    void writesStreamsInPlace_data();
    void writesStreamsInPlace();
    void listWriteErrorFails();
    void thousandsOfColours();
    void shortOfMemoryNeverLies_data();
    void shortOfMemoryNeverLies();
    void threadThatCannotStartFails();
    void tellsItsVersion();
    void manualPageNamesEveryOption();

private:
    struct Result
    {
        int exitCode;
        QByteArray out, err;
    };
    Result convert(const QStringList &arguments);
    Result shell(const QString &script);
    QTemporaryDir dir;
    QString picture;
};

void TestConvertCli::initTestCase()
{
    QVERIFY(dir.isValid());
    QCOMPARE(mkfifo(QFile::encodeName(dir.filePath("fifo.bmp")).constData(), 0600), 0);
    picture = dir.filePath("board.bmp");
    QVERIFY(makePicture({"##..##", "......", "..####"}).save(picture, "BMP"));
    QFile text(dir.filePath("board.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a picture\n") > 0);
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

// Runs a shell script with $CONVERT set to the converter.
TestConvertCli::Result TestConvertCli::shell(const QString &script)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("CONVERT", QStringLiteral(OSTREL_CONVERT));
    environment.insert("DIR", dir.path());
    process.setProcessEnvironment(environment);
    process.start("/bin/sh", {"-c", script});
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {-1, {}, "did not finish"};
    }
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
    QTest::addRow("decimal colour")
        << QStringList{"-c", "255", "-x", "1000", "-y", "1000"} << "out.pcb" << golden;
    QTest::addRow("hex colour, repeated, default format")
        << QStringList{"--colour", "#FF0000", "-c", "255", "--xres=1000", "--yres=1000"}
        << "out.txt" << golden;
    QTest::addRow("picked colour")
        << QStringList{"--pick", "0,0", "-x", "1000", "-y", "1000"} << "out.PCB" << golden;
    QTest::addRow("ASC from the extension, first number, width and layer")
        << QStringList{"-c", "255", "-x", "1000", "-y", "500", "-w", "10", "-l", "6"} << "out.asc"
        << readAll(OSTREL_TEST_DATA "/golden/three-runs.ASC");
    QTest::addRow("first line number")
        << QStringList{"-c", "255", "-x", "1000",       "-y", "500", "-w",
                       "10", "-l",  "6",  "--first-id", "41", "-f",  "asc"}
        << "out.pcb"
        << readAll(OSTREL_TEST_DATA "/golden/three-runs.ASC")
               .replace("JTPOLY00000001", "JTPOLY00000041")
               .replace("JTPOLY00000002", "JTPOLY00000042")
               .replace("JTPOLY00000003", "JTPOLY00000043");
    QTest::addRow("mirror top-bottom, then pick on the new top row")
        << QStringList{"--mirror", "v", "--pick", "3,0", "-x", "1000", "-y", "1000"} << "m.pcb"
        << header + "FT\r\n2 2 5 2 2 1 1\r\nFT\r\n0 0 2 0 2 1 1\r\nFT\r\n4 0 5 0 2 1 1\r\n" +
               trailer;
    QTest::addRow("mirror left-right: the run at the left edge now ends at the right edge")
        << QStringList{"--mirror", "h",    "-c", "255", "-x", "1000",
                       "-y",       "1000", "-l", "0",   "-w", ""}
        << "h.pcb"
        << header + "FT\r\n0 2 2 2  0 1\r\nFT\r\n4 2 5 2  0 1\r\nFT\r\n0 0 4 0  0 1\r\n" + trailer;
    QTest::addRow("colour not in the picture")
        << QStringList{"-c", "#123456"} << "none.pcb" << header + trailer;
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

void TestConvertCli::picksFormatAndShapes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QByteArrayList>("expected"); // texts the file holds
    const QByteArray gerber = "%TF.GenerationSoftware,Ostrel,";
    const QByteArray kicad = "(kicad_pcb (version 20211014) (generator ostrel)";
    QTest::addRow(".gbr: polygons")
        << QStringList{} << "out.gbr" << QByteArrayList{gerber, "Copper,L1,Top", "G36*"};
    QTest::addRow(".GTL: rectangles")
        << QStringList{"--shapes", "rects"} << "out.GTL" << QByteArrayList{gerber, "G36*"};
    QTest::addRow(".gbl on the bottom layer")
        << QStringList{"-l", "6"} << "out.gbl" << QByteArrayList{gerber, "Copper,L6,Bot"};
    QTest::addRow(".kicad_pcb: polygons")
        << QStringList{} << "out.kicad_pcb" << QByteArrayList{kicad, "(gr_poly"};
    QTest::addRow("-f kicad: rectangles") << QStringList{"-f", "KiCad", "--shapes", "rects"}
                                          << "out.txt" << QByteArrayList{kicad, "(gr_rect"};
    QTest::addRow("PCB fills") << QStringList{"--shapes", "rects"} << "out.pcb"
                               << QByteArrayList{"PCB FILE 4\r\nFF\r\n"};
    QTest::addRow("ASC copper pieces") << QStringList{"-f", "asc", "--shapes", "rects"} << "out.pcb"
                                       << QByteArrayList{"COPPER", "COPCLS"};
}

void TestConvertCli::picksFormatAndShapes()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    QFETCH(QByteArrayList, expected);
    const QString target = dir.filePath(output);
    QFile::remove(target);
    const Result result = convert(arguments << "-q"
                                            << "-c"
                                            << "255" << picture << target);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    const QByteArray file = readAll(target);
    for (const QByteArray &text : expected)
        QVERIFY2(file.contains(text), text.constData());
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
    QTest::addRow("no output") << QStringList{"-c", "255", bmp} << 2
                               << "Give a PICTURE and an OUTPUT";
    QTest::addRow("empty output name")
        << QStringList{"-c", "255", bmp, ""} << 2 << "OUTPUT name is empty";
    QTest::addRow("bad colour") << QStringList{"-c", "red", bmp, out} << 2 << "Bad colour \"red\"";
    QTest::addRow("bad resolution")
        << QStringList{"-c", "255", "-x", "0", bmp, out} << 2 << "X resolution \"0\"";
    QTest::addRow("bad layer") << QStringList{"-c", "255", "-l", "9", bmp, out} << 2
                               << "Bad layer \"9\"";
    QTest::addRow("bad format") << QStringList{"-c", "255", "-f", "dxf", bmp, out} << 2
                                << "Bad format";
    QTest::addRow("pick off the picture")
        << QStringList{"--pick", "6,0", bmp, out} << 2 << "outside the 6 x 3 picture";
    QTest::addRow("unknown option")
        << QStringList{"--colr", "255", bmp, out} << 2 << "Unknown option 'colr'";
    QTest::addRow("file name like an option")
        << QStringList{"-c", "255", "-board.bmp", out} << 2 << "goes after \"--\"";
    // The width goes into every record as it stands: anything but digits could forge records.
    for (const char *width : {"2 1 1\r\nFT\r\n0 0 99999 99999 50 1", "2\r\nENDPCB\r\n", "2\t",
                              "2 mil", "-2", "1234567890"})
        QTest::addRow("width %s", QByteArray(width).toPercentEncoding().constData())
            << QStringList{"-c", "255", "-w", width, bmp, out} << 2
            << QStringLiteral("track width \"%1\"").arg(QString::fromLatin1(width));
    for (const char *tolerance : {"-1", "100.5", "abc", "nan"})
        QTest::addRow("tolerance %s", tolerance)
            << QStringList{"-c", "255", "-t", tolerance, bmp, out} << 2
            << QStringLiteral("Bad tolerance \"%1\"").arg(QLatin1String(tolerance));
    QTest::addRow("colour's own tolerance")
        << QStringList{"-c", "#FF0000~x", bmp, out} << 2 << "Bad tolerance \"x\"";
    QTest::addRow("pick's own tolerance")
        << QStringList{"--pick", "1,1~101", bmp, out} << 2 << "Bad tolerance \"101\"";
    QTest::addRow("background off the picture")
        << QStringList{"-c", "255", "--background", "0,3", bmp, out} << 2
        << "outside the 6 x 3 picture";
    QTest::addRow("bad background colour")
        << QStringList{"-c", "255", "--background-colour", "#12345", bmp, out} << 2
        << "Bad colour \"#12345\"";
    QTest::addRow("near without listing") << QStringList{"-c", "255", "--near", "255", bmp, out}
                                          << 2 << "--near goes with --list-colours";
    for (const char *id : {"-2147483648", "0", "2147483648", "x"})
        QTest::addRow("first id %s", id) << QStringList{"-c", "255", "--first-id", id, bmp, out}
                                         << 2 << QStringLiteral("Bad first line number");
    QTest::addRow("line numbers past the largest")
        << QStringList{"-c", "255", "--first-id", "2147483646", "-f", "asc", bmp, out} << 2
        << "would pass 2147483647";
    QTest::addRow("shapes the format cannot hold")
        << QStringList{"-c", "255", "--shapes", "polygons", bmp, out} << 2
        << "A PCB file cannot hold polygons";
    QTest::addRow("Gerber holds no tracks")
        << QStringList{"-c", "255", "-f", "gbr", "--shapes", "tracks", bmp, out} << 2
        << "A GBR file cannot hold tracks";
    QTest::addRow("ASC holds no objects")
        << QStringList{"-c", "255", "-f", "asc", "--shapes", "objects", bmp, out} << 2
        << "A ASC file cannot hold objects; it holds tracks, rects";
    QTest::addRow("objects off the copper layers")
        << QStringList{"-c", "255", "-l", "7", "--shapes", "objects", bmp, out} << 1
        << "choose a copper layer (1 to 6) for objects";
    QTest::addRow("objects in pixels that are not square")
        << QStringList{"-c", "255", "-x", "600", "-y", "300", "--shapes", "objects", bmp, out} << 1
        << "Objects are recognised only in square pixels";
    QTest::addRow("pixels finer than KiCad's grid")
        << QStringList{"-c", "255", "-f", "kicad", "-x", "30000000", bmp, out} << 1
        << "grid of 1 nm";
    QTest::addRow("smooth tracks")
        << QStringList{"-c", "255", "--outline", "smooth", bmp, out} << 2
        << "--outline smooth goes with polygons or objects, in Gerber and KiCad files";
    QTest::addRow("smooth PCB objects")
        << QStringList{"-c", "255", "--shapes", "objects", "--outline", "smooth", bmp, out} << 2
        << "--outline smooth goes with polygons or objects, in Gerber and KiCad files";
    QTest::addRow("smooth two sides")
        << QStringList{"-c", "255", "-f", "kicad", "--outline", "smooth", "--bottom", bmp, bmp, out}
        << 2 << "--outline smooth goes with one side, not with --bottom";
    QTest::addRow("unknown outline")
        << QStringList{"-c", "255", "-f", "gbr", "--outline", "round", bmp, out} << 2
        << "Bad outline \"round\"";
    QTest::addRow("unknown shapes")
        << QStringList{"-c", "255", "--shapes", "blobs", bmp, out} << 2 << "Bad shapes \"blobs\"";
    QTest::addRow("not a picture") << QStringList{"-c", "255", "%TEXT%", out} << 1
                                   << "The file is not a BMP, TIFF, PNG or JPEG picture";
    QTest::addRow("a pipe as the picture")
        << QStringList{"-c", "255", "%FIFO%", out} << 1 << "not a regular file";
    QTest::addRow("missing picture")
        << QStringList{"-c", "255", "%MISSING%", out} << 1 << "missing.bmp";
    QTest::addRow("folder missing")
        << QStringList{"-c", "255", bmp, "%NOFOLDER%"} << 1 << "Cannot create";
    QTest::addRow("disk full") << QStringList{"-c", "255", bmp, "/dev/full"} << 1
                               << "Cannot write \"/dev/full\"";
    QTest::addRow("a file that cannot be replaced")
        << QStringList{"-c", "255", bmp, "/proc/version"} << 1 << "Cannot write \"/proc/version\"";
}

void TestConvertCli::failsCleanly()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const QString out = dir.filePath("failed.pcb");
    for (QString &argument : arguments) {
        argument.replace("%PICTURE%", picture).replace("%OUT%", out);
        argument.replace("%TEXT%", dir.filePath("board.txt"));
        argument.replace("%MISSING%", dir.filePath("missing.bmp"));
        argument.replace("%FIFO%", dir.filePath("fifo.bmp"));
        argument.replace("%NOFOLDER%", dir.filePath("no/such/folder.pcb"));
    }
    const Result result = convert(arguments);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(QString::fromLocal8Bit(result.err).contains(message), result.err.constData());
    QVERIFY(!QFile::exists(out));
}

void TestConvertCli::tolerances_data()
{
    // Pure red '#', a shade of it 'r' (delta E 2.8) and a far blue 'b': "##rrb", "..rr.".
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("records");
    const QByteArray exact = "FT\r\n0 1 2 1 2 1 1\r\n";
    const QByteArray both = "FT\r\n0 1 4 1 2 1 1\r\nFT\r\n2 0 4 0 2 1 1\r\n";
    QTest::addRow("exact") << QStringList{"-c", "#FF0000"} << exact;
    QTest::addRow("tolerance for every colour") << QStringList{"-t", "5", "-c", "#FF0000"} << both;
    QTest::addRow("own tolerance wins") << QStringList{"-t", "50", "-c", "#FF0000~5"} << both;
    QTest::addRow("picked with a tolerance") << QStringList{"--pick", "2,0~4.5"} << both;
    QTest::addRow("too small to reach the other shade") << QStringList{"-c", "#FF0000~2"} << exact;
    // #F00A0A reaches the shade (4.7) but not pure red (7.5); pure red reaches both.
    QTest::addRow("first listed colour takes the shared pixels")
        << QStringList{"-c", "#F00A0A~5", "-c", "#FF0000~5", "-c", "#0000FF"}
        << QByteArray("FT\r\n0 1 2 1 2 1 1\r\nFT\r\n2 1 4 1 2 1 1\r\nFT\r\n4 1 4 1 2 1 1\r\n"
                      "FT\r\n2 0 4 0 2 1 1\r\n");
}

void TestConvertCli::tolerances()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, records);
    const QString shades = dir.filePath("shades.bmp");
    QVERIFY(
        makePicture({"##rrb", "..rr."}, {{'r', 0x0505fa}, {'b', 0xff0000}}).save(shades, "BMP"));
    const QString target = dir.filePath("shades.pcb");
    const Result result = convert(arguments << "-q"
                                            << "-x"
                                            << "1000"
                                            << "-y"
                                            << "1000" << shades << target);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    QCOMPARE(readAll(target), "PCB FILE 4\r\n" + records + "1\r\nENDPCB\r\n");

    const Result near = convert({"--list-colours", "--near", "#FF0000~5", "--near", "255", shades});
    QCOMPARE(near.exitCode, 0);
    QCOMPARE(near.out, QByteArray("255 #FF0000~5 6\n255 #FF0000~0 2\n"));
}

void TestConvertCli::backgroundPicks_data()
{
    // Mask 'm' and a lighter track 't' two pixels wide, a pixel of track colour alone on the
    // mask, and a colour 'e' between them but nearer the track (a blurred edge).
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("records");
    const auto rows = [](int first, int end) {
        QByteArray records;
        for (int y = 3; y >= 0; --y)
            records +=
                QStringLiteral("FT\r\n%1 %3 %2 %3 2 1 1\r\n").arg(first).arg(end).arg(y).toLatin1();
        return records;
    };
    // The edges join the track; the lone pixel stays mask.
    QTest::addRow("picked") << QStringList{"--pick", "5,1", "--background", "0,0"} << rows(4, 8);
    QTest::addRow("given as values")
        << QStringList{"-c", "#3C8232", "--background-colour", "#1E5028"} << rows(4, 8);
    QTest::addRow("tolerance still limits")
        << QStringList{"-c", "#3C8232~5", "--background-colour", "#1E5028"} << rows(5, 7);
}

void TestConvertCli::backgroundPicks()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, records);
    const QString board = dir.filePath("masked.bmp");
    QVERIFY(makePicture({"mmmmettemmm", "mmmmettemtm", "mmmmettemmm", "mmmmettemmm"},
                        {{'m', 0x28501e}, {'t', 0x32823c}, {'e', 0x2c6e30}})
                .save(board, "BMP"));
    const QString target = dir.filePath("masked.pcb");
    const Result result = convert(arguments << "-q"
                                            << "-x"
                                            << "1000"
                                            << "-y"
                                            << "1000" << board << target);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    QCOMPARE(readAll(target), "PCB FILE 4\r\n" + records + "1\r\nENDPCB\r\n");
}

void TestConvertCli::resolutionFromThePicture()
{
    // The file says 500 x 250 dpi: a pixel is 2 mils wide and 4 mils high.
    QImage stated = makePicture({"##..##", "......", "..####"});
    stated.setDotsPerMeterX(qRound(500 / 0.0254));
    stated.setDotsPerMeterY(qRound(250 / 0.0254));
    const QString file = dir.filePath("stated.bmp");
    QVERIFY(stated.save(file, "BMP"));
    const QString out = dir.filePath("stated.pcb");
    const QByteArray body = "PCB FILE 4\r\nFT\r\n0 8 4 8 2 1 1\r\nFT\r\n8 8 10 8 2 1 1\r\n"
                            "FT\r\n4 0 10 0 2 1 1\r\n1\r\nENDPCB\r\n";

    Result result = convert({"-c", "255", file, out});
    QVERIFY2(result.exitCode == 0, result.err.constData());
    QCOMPARE(readAll(out), body);
    QVERIFY2(result.err.contains("500 x 250 dpi"), result.err.constData());

    result = convert({"-q", "-c", "255", "-x", "1000", file, out});
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(readAll(out), QByteArray(body)
                               .replace("0 8 4 8", "0 8 2 8")
                               .replace("8 8 10 8", "4 8 5 8")
                               .replace("4 0 10 0", "2 0 5 0"));

    // A bitmap with no pixels per metre states none: 600 dpi.
    QByteArray none = readAll(file);
    none.replace(38, 8, QByteArray(8, '\0'));
    QFile noneFile(dir.filePath("none.bmp"));
    QVERIFY(noneFile.open(QIODevice::WriteOnly) && noneFile.write(none) == none.size());
    noneFile.close();
    result = convert({"-c", "255", noneFile.fileName(), out});
    QCOMPARE(result.err, "ostrel-convert: wrote 3 tracks to " + QFile::encodeName(out) + '\n');
    QCOMPARE(readAll(out).mid(12, 20), QByteArray("FT\r\n0 3 3 3 2 1 1\r\nF"));
}

void TestConvertCli::despeckle_data()
{
    // An area of 29 pixels with a hole of 1 and a hole of 6 pixels, and an island of 2 pixels.
    QTest::addColumn<QStringList>("options"); // the despeckling and outline options given
    QTest::addColumn<int>("regions");         // G36 regions, dark and clear
    QTest::addColumn<int>("holes");           // of them, cleared holes
    QTest::addColumn<int>("tracks");          // runs of the rows as tracks, -1 not asked
    QTest::addRow("exact, every pixel by default") << QStringList{} << 4 << 2 << 8;
    QTest::addRow("every pixel as it is") << QStringList{"--despeckle", "0"} << 4 << 2 << 8;
    QTest::addRow("one-pixel specks") << QStringList{"--despeckle", "1"} << 3 << 1 << 7;
    QTest::addRow("two-pixel specks") << QStringList{"--despeckle", "2"} << 2 << 1 << 6;
    QTest::addRow("up to six pixels") << QStringList{"--despeckle", "6"} << 1 << 0 << 4;
    QTest::addRow("the area itself") << QStringList{"--despeckle", "29"} << 0 << 0 << 0;
    QTest::addRow("smooth, two-pixel specks by default")
        << QStringList{"--outline", "smooth"} << 2 << 1 << -1;
    QTest::addRow("smooth, every pixel when told")
        << QStringList{"--outline", "smooth", "--despeckle", "0"} << 4 << 2 << -1;
}

void TestConvertCli::despeckle()
{
    QFETCH(QStringList, options);
    QFETCH(int, regions);
    QFETCH(int, holes);
    QFETCH(int, tracks);
    const QString specks = dir.filePath("specks.bmp");
    QVERIFY(makePicture({"#########.....", //
                         "#.##...##.##..", "####...##.....", "#########....."})
                .save(specks, "BMP"));
    const QString out = dir.filePath("specks.gbr");
    const Result result =
        convert(QStringList{"-q", "-c", "255"} + options + QStringList{specks, out});
    QVERIFY2(result.exitCode == 0, result.err.constData());
    int drawn = 0, cleared = 0;
    bool clear = false;
    for (const QByteArray &line : readAll(out).split('\n')) {
        if (line.startsWith("%LP"))
            clear = line == "%LPC*%";
        if (line == "G36*")
            ++(clear ? cleared : drawn);
    }
    QCOMPARE(drawn + cleared, regions);
    QCOMPARE(cleared, holes);

    if (tracks < 0)
        return;
    const QString pcb = dir.filePath("specks.pcb");
    const Result tracked = convert(QStringList{"-x", "600", "-y", "600", "-c", "255"} + options +
                                   QStringList{specks, pcb});
    QCOMPARE(tracked.err, "ostrel-convert: wrote " + QByteArray::number(tracks) + " tracks to " +
                              QFile::encodeName(pcb) + '\n');
}

void TestConvertCli::neverReplacesThePicture()
{
    // The same file under its own name, through a link, and through a second hard link.
    const QString scan = dir.filePath("scan.bmp");
    QVERIFY(QFile::copy(picture, scan));
    const QByteArray before = readAll(scan);
    QVERIFY(QFile::link(scan, dir.filePath("scan-link.pcb")));
    QCOMPARE(::link(QFile::encodeName(scan).constData(),
                    QFile::encodeName(dir.filePath("scan-hard.pcb")).constData()),
             0);
    for (const char *name : {"scan.bmp", "scan-link.pcb", "scan-hard.pcb"}) {
        const Result result = convert({"-q", "-c", "255", scan, dir.filePath(name)});
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains("is the picture"), result.err.constData());
        QCOMPARE(readAll(scan), before);
    }
}

void TestConvertCli::writesStreamsInPlace_data()
{
    // What the shell already put into the file must stay, in front of the board.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("before");
    QTest::addRow("/dev/stdout after other output")
        << "{ echo before; \"$CONVERT\" -q -c 255 -x 1000 -y 1000 \"$PICTURE\" /dev/stdout; } > "
           "\"$OUT\""
        << QByteArray("before\n");
    QTest::addRow("/dev/stdout appended to a log")
        << "echo log > \"$OUT\"; \"$CONVERT\" -q -c 255 -x 1000 -y 1000 \"$PICTURE\" /dev/stdout "
           ">> \"$OUT\""
        << QByteArray("log\n");
    QTest::addRow("dash") << "\"$CONVERT\" -q -c 255 -x 1000 -y 1000 \"$PICTURE\" - > \"$OUT\""
                          << QByteArray();
    QTest::addRow("/dev/fd/3") << "{ echo three >&3; \"$CONVERT\" -q -c 255 -x 1000 -y 1000 "
                                  "\"$PICTURE\" /dev/fd/3; } 3> \"$OUT\""
                               << QByteArray("three\n");
}

void TestConvertCli::writesStreamsInPlace()
{
    QFETCH(QString, script);
    QFETCH(QByteArray, before);
    const QString out = dir.filePath("stream.txt");
    const Result result = shell(QString(script).replace("$PICTURE", picture).replace("$OUT", out));
    QVERIFY2(result.exitCode == 0, result.err.constData());
    QCOMPARE(readAll(out), before + readAll(OSTREL_TEST_DATA "/golden/three-runs.PCB"));
}

void TestConvertCli::listWriteErrorFails()
{
    const Result result =
        shell(QStringLiteral("\"$CONVERT\" --list-colours \"%1\" > /dev/full").arg(picture));
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains("No space left"), result.err.constData());
}

void TestConvertCli::thousandsOfColours()
{
    // 1,500 colours, each its own row of runs, with the common limit of 1,024 open files.
    const int colours = 1500;
    QImage many(8, colours, QImage::Format_BGR888);
    QStringList arguments{"-q", "-x", "1000", "-y", "1000"};
    for (int y = 0; y < colours; ++y) {
        const TraceColour colour = 0x10000 + y;
        uchar *line = many.scanLine(y);
        for (int x = 0; x < 8; ++x) {
            const TraceColour c = x % 3 == 2 ? 0xffffff : colour;
            line[3 * x] = uchar(blueOf(c));
            line[3 * x + 1] = uchar(greenOf(c));
            line[3 * x + 2] = uchar(redOf(c));
        }
        arguments << "-c" << QString::number(colour);
    }
    const QString path = dir.filePath("many.bmp");
    QVERIFY(many.save(path, "BMP"));
    QFile list(dir.filePath("many.args"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(arguments.join('\n').toUtf8() + '\n');
    list.close();
    const QString out = dir.filePath("many.pcb");
    const Result result = shell(QStringLiteral("ulimit -n 1024 && tr '\\n' '\\0' < \"%1\" | "
                                               "xargs -0 \"$CONVERT\" \"%2\" \"%3\"")
                                    .arg(list.fileName(), path, out));
    QVERIFY2(result.exitCode == 0, result.err.constData());
    QByteArray expected = "PCB FILE 4\r\n";
    for (int y = 0; y < colours; ++y) {
        const QByteArray row = QByteArray::number(colours - 1 - y);
        expected += "FT\r\n0 " + row + " 2 " + row + " 2 1 1\r\nFT\r\n3 " + row + " 5 " + row +
                    " 2 1 1\r\nFT\r\n6 " + row + " 7 " + row + " 2 1 1\r\n";
    }
    QCOMPARE(readAll(out), expected + "1\r\nENDPCB\r\n");
}

void TestConvertCli::shortOfMemoryNeverLies_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("shapes");
    QTest::addRow("PCB tracks") << "pcb"
                                << "tracks";
    QTest::addRow("KiCad polygons") << "kicad_pcb"
                                    << "polygons";
    QTest::addRow("Gerber objects") << "gbr"
                                    << "objects";
}

void TestConvertCli::shortOfMemoryNeverLies()
{
#ifdef OSTREL_SANITIZED
    QSKIP("a sanitizer's shadow memory does not fit under an address-space limit");
#endif
    QFETCH(QString, extension);
    QFETCH(QString, shapes);
    // Under every memory limit from the least the program starts in, megabyte by megabyte, the
    // converter either writes the whole file or fails with a message and no file: it never
    // reports success for a file with copper missing, and never crashes, whether memory runs
    // out while it starts, starts its threads, scans, makes the shapes or writes them.
    // Two colours in tracks of two widths, broken every few rows: enough copper and objects
    // that every stage needs memory of its own.
    QImage board(2000, 2000, QImage::Format_RGB32);
    for (int y = 0; y < board.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(board.scanLine(y));
        for (int x = 0; x < board.width(); ++x) {
            QRgb colour = 0xffffff;
            if (y % 9 != 0 && (x / 7) % 3 == 0)
                colour = 0xc87533;
            else if (y % 9 != 0 && (x / 5) % 4 == 1)
                colour = 0xff0000;
            line[x] = qRgb(qRed(colour), qGreen(colour), qBlue(colour));
        }
    }
    const QString path = dir.filePath("tracks.bmp");
    QVERIFY(board.save(path, "BMP"));
    const QStringList arguments = {"-q",      "--shapes", shapes,    "-c",
                                   "#C87533", "-c",       "#FF0000", path};
    const QString reference = dir.filePath("tracks-ref." + extension);
    QCOMPARE(convert(arguments + QStringList{reference}).exitCode, 0);
    const QByteArray complete = readAll(reference);

    const auto underLimit = [&](int megabytes, const QString &command) {
        return shell(QStringLiteral("ulimit -v %1 && %2").arg(megabytes * 1024).arg(command));
    };
    // The least memory in which the program starts at all.
    int least = 16;
    while (underLimit(least, QStringLiteral("\"$CONVERT\" --help >/dev/null")).exitCode != 0)
        QVERIFY2((least += 4) < 1024, "the converter does not start in 1 GiB");
    const QDir folder(dir.path());
    const QStringList filesBefore = folder.entryList(QDir::Files);
    int completed = 0, failed = 0;
    for (int megabytes = least; completed < 2; ++megabytes) {
        const QString out = dir.filePath("tracks." + extension);
        QFile::remove(out);
        QStringList quoted;
        for (const QString &argument : arguments + QStringList{out})
            quoted.append('"' + argument + '"');
        const Result result =
            underLimit(megabytes, QStringLiteral("\"$CONVERT\" ") + quoted.join(' '));
        const QByteArray limit = "at " + QByteArray::number(megabytes) + " MB: ";
        if (result.exitCode == 0) {
            QVERIFY2(readAll(out) == complete, limit + "success with a different file");
            QFile::remove(out);
            ++completed;
        } else {
            QVERIFY2(result.exitCode == 1,
                     limit + "exit " + QByteArray::number(result.exitCode) + " " + result.err);
            QVERIFY2(!result.err.isEmpty(), limit + "failed without a message");
            QVERIFY2(!QFile::exists(out), limit + "failed but left a file");
            ++failed;
        }
        QVERIFY2(folder.entryList(QDir::Files) == filesBefore, limit + "left a temporary file");
        QVERIFY2(megabytes < least + 1024, "no limit up to 1 GiB more let the conversion finish");
    }
    QVERIFY2(failed > 0, "the smallest limits must make the conversion fail");
}

void TestConvertCli::threadThatCannotStartFails()
{
#ifdef OSTREL_SANITIZED
    QSKIP("a sanitizer's shadow memory does not fit under an address-space limit");
#endif
    // Every new thread asks for a 1 GiB stack, which a 700 MiB address space cannot give.
    const QString out = dir.filePath("threads.pcb");
    const Result result = shell(QStringLiteral("ulimit -s 1048576 && ulimit -v 716800 && "
                                               "\"$CONVERT\" -q -c 255 \"%1\" \"%2\"")
                                    .arg(picture, out));
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains("could not create a thread"), result.err.constData());
    QVERIFY(!QFile::exists(out));
}

void TestConvertCli::tellsItsVersion()
{
    for (const char *option : {"--version", "-V"}) {
        const Result result = convert({QString::fromLatin1(option)});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QByteArray("ostrel-convert ") + ostrelVersion + '\n');
        QCOMPARE(result.err, QByteArray());
    }
}

// A new option must be documented in the manual page, and a page must not document options
// the converter no longer has.
void TestConvertCli::manualPageNamesEveryOption()
{
    const Result help = convert({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    const QStringList ofHelp = optionsOfHelp(QString::fromUtf8(help.out));
    QVERIFY2(ofHelp.contains(QStringLiteral("--colour")) && ofHelp.contains(QStringLiteral("-c")),
             "the options of --help were not found");
    const QStringList ofPage =
        optionsOfManualPage(QString::fromUtf8(readAll(QStringLiteral(OSTREL_CONVERT_MANUAL))));
    QCOMPARE(ofPage, ofHelp);
}

QTEST_GUILESS_MAIN(TestConvertCli)
#include "test_convert_cli.moc"
