#include "OstrelError.h"
#include "PictureMaker.h"
#include "formats/AscFormat.h"
#include "formats/PcbFormat.h"
#include "run/ConversionRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

namespace {

const QImage threeRuns = makePicture({"##..##", "......", "..####"});

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray readGolden(const char *name)
{
    return readAll(QStringLiteral(OSTREL_TEST_DATA "/golden/") + QLatin1String(name));
}

RunRequest request(const QImage &picture, const QList<TraceColour> &colours, const QString &path,
                   const OutputFormat *format = &pcbFormat())
{
    RunRequest r;
    r.picture = picture;
    for (const TraceColour colour : colours)
        r.colours.append({colour, 0});
    r.xres = 1000;
    r.yres = 1000;
    r.width = QStringLiteral("2");
    r.layerIndex = 0;
    r.format = format;
    r.outputPath = path;
    return r;
}

// Starts a run and waits for its end; returns the error it failed to start or completed with.
QString runToEnd(ConversionRun &run, const RunRequest &r)
{
    QSignalSpy completed(&run, &ConversionRun::completed);
    try {
        if (!run.start(r))
            return QStringLiteral("not started");
    } catch (const OstrelError &error) {
        return error.message();
    }
    if (!completed.wait(120000))
        return QStringLiteral("timed out");
    return completed.first().first().toString();
}

// Records of a PCB or ASC file, each as its lines joined; header and trailer excluded.
QList<QByteArray> records(const QByteArray &file, const OutputFormat *format)
{
    QList<QByteArray> lines = file.split('\n');
    lines.removeLast(); // after the final CR LF
    const bool pcb = format == &pcbFormat();
    const int headerLines = pcb ? 1 : 6;
    const int trailerLines = pcb ? 2 : 1;
    const int recordLines = pcb ? 2 : 4;
    QList<QByteArray> result;
    for (qsizetype i = headerLines; i + recordLines <= lines.size() - trailerLines;
         i += recordLines) {
        QByteArray record;
        for (int k = 0; k < recordLines; ++k)
            record += lines[i + k] + '\n';
        result.append(record);
    }
    return result;
}

QByteArray withoutLineNumber(QByteArray ascRecord)
{
    return ascRecord.mid(ascRecord.indexOf(' '));
}

// Random blobs of four colours (and white) in horizontal strokes, so rows hold many runs.
QImage boardLikePicture(int width, int height, quint32 seed)
{
    QRandomGenerator random(seed);
    const TraceColour colours[] = {0x0000ff, 0x00ff00, 0xff0000, 0x000000, 0xffffff};
    QImage picture(width, height, QImage::Format_BGR888);
    for (int y = 0; y < height; ++y) {
        uchar *line = picture.scanLine(y);
        TraceColour c = 0xffffff;
        for (int x = 0; x < width; ++x) {
            if (random.bounded(6) == 0)
                c = colours[random.bounded(5)];
            line[3 * x] = uchar(blueOf(c));
            line[3 * x + 1] = uchar(greenOf(c));
            line[3 * x + 2] = uchar(redOf(c));
        }
    }
    return picture;
}

} // namespace

class TestConversionRun : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(dir.isValid()); }
    void goldenFiles();
    void colourAbsentGivesHeaderAndTrailer();
    void severalColoursInterleaveKeepingOrder_data();
    void severalColoursInterleaveKeepingOrder();
    void lineNumbersContinueAcrossRuns();
    void workersReadThePictureAsStarted();
    void emptyListDoesNothing();
    void typedResolutions_data();
    void typedResolutions();
    void badResolutionStartsNothing_data();
    void badResolutionStartsNothing();
    void uncreatableFileStartsNothing();
    void writeErrorKeepsExistingFile();
    void deviceWriteErrorIsReported();
    void fullOrReadOnlyDiskKeepsExistingFile_data();
    void fullOrReadOnlyDiskKeepsExistingFile();
    void folderRemovedDuringRunIsReported();
    void secondRunRefusedAndAbortDiscards();

private:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};

void TestConversionRun::goldenFiles()
{
    ConversionRun run;
    QCOMPARE(runToEnd(run, request(threeRuns, {255}, path("a.PCB"))), QString());
    QCOMPARE(readAll(path("a.PCB")), readGolden("three-runs.PCB"));

    RunRequest asc = request(threeRuns, {255}, path("a.ASC"), &ascFormat());
    asc.yres = 500;
    asc.width = QStringLiteral("10");
    asc.layerIndex = 5; // "Bottom  layer" is layer 6
    ConversionRun ascRun;
    QCOMPARE(runToEnd(ascRun, asc), QString());
    QCOMPARE(readAll(path("a.ASC")), readGolden("three-runs.ASC"));
}

void TestConversionRun::colourAbsentGivesHeaderAndTrailer()
{
    ConversionRun run;
    QSignalSpy progress(&run, &ConversionRun::progressChanged);
    RunRequest r = request(threeRuns, {0x123456}, path("none.PCB"));
    r.layerIndex = -1;
    QCOMPARE(runToEnd(run, r), QString());
    QCOMPARE(readAll(path("none.PCB")), QByteArray("PCB FILE 4\r\n1\r\nENDPCB\r\n"));
    QCOMPARE(progress.last().first().toLongLong(), 3);
    QCOMPARE(run.progressMaximum(), 3);
    QVERIFY(!run.isRunning());
}

void TestConversionRun::severalColoursInterleaveKeepingOrder_data()
{
    QTest::addColumn<const OutputFormat *>("format");
    QTest::addRow("PCB") << &pcbFormat();
    QTest::addRow("ASC") << &ascFormat();
}

void TestConversionRun::severalColoursInterleaveKeepingOrder()
{
    QFETCH(const OutputFormat *, format);
    const QImage picture = boardLikePicture(331, 400, 11);
    const QList<TraceColour> colours{0x0000ff, 0x00ff00, 0xff0000};

    // What each colour gives alone, in its scan order.
    QList<QList<QByteArray>> alone;
    for (const TraceColour colour : colours) {
        ConversionRun single;
        const QString file = path(QStringLiteral("alone-%1").arg(colour));
        QCOMPARE(runToEnd(single, request(picture, {colour}, file, format)), QString());
        alone.append(records(readAll(file), format));
        QVERIFY2(alone.last().size() > 1000, "the picture must give many records per colour");
    }

    ConversionRun run;
    QSignalSpy range(&run, &ConversionRun::progressRangeChanged);
    QSignalSpy progress(&run, &ConversionRun::progressChanged);
    QCOMPARE(runToEnd(run, request(picture, colours, path("all"), format)), QString());
    const QByteArray file = readAll(path("all"));
    QVERIFY(file.startsWith(readAll(path("alone-255")).left(10)));
    QVERIFY(file.endsWith(readAll(path("alone-255")).right(8)));
    QCOMPARE(range.first().first().toLongLong(), 400);
    QCOMPARE(progress.last().first().toLongLong(), 400);

    // Every record belongs to one colour (a run's start pixel is its own), in that colour's order.
    QHash<QByteArray, int> owner;
    for (int k = 0; k < alone.size(); ++k)
        for (const QByteArray &record : alone[k])
            owner.insert(format == &ascFormat() ? withoutLineNumber(record) : record, k);
    QList<qsizetype> next(alone.size(), 0);
    QSet<QByteArray> lineNumbers;
    const QList<QByteArray> all = records(file, format);
    for (const QByteArray &record : all) {
        const QByteArray key = format == &ascFormat() ? withoutLineNumber(record) : record;
        QVERIFY2(owner.contains(key), key.constData());
        const int k = owner.value(key);
        const QByteArray expected = alone[k].value(next[k]++);
        QCOMPARE(key, format == &ascFormat() ? withoutLineNumber(expected) : expected);
        if (format == &ascFormat())
            lineNumbers.insert(record.left(record.indexOf(' ')));
    }
    for (int k = 0; k < alone.size(); ++k)
        QCOMPARE(next[k], alone[k].size());
    if (format == &ascFormat()) {
        QCOMPARE(lineNumbers.size(), all.size());
        QVERIFY(lineNumbers.contains("JTPOLY00000001"));
        QVERIFY(lineNumbers.contains(
            QStringLiteral("JTPOLY%1").arg(all.size(), 8, 10, QChar('0')).toLatin1()));
    }
}

void TestConversionRun::lineNumbersContinueAcrossRuns()
{
    ConversionRun run;
    QCOMPARE(runToEnd(run, request(threeRuns, {255}, path("1.ASC"), &ascFormat())), QString());
    QCOMPARE(run.id(), 3);
    QCOMPARE(runToEnd(run, request(threeRuns, {255}, path("2.ASC"), &ascFormat())), QString());
    const QList<QByteArray> second = records(readAll(path("2.ASC")), &ascFormat());
    QCOMPARE(second.size(), 3);
    QVERIFY(second[0].startsWith("JTPOLY00000004 "));
    QVERIFY(second[2].startsWith("JTPOLY00000006 "));
}

void TestConversionRun::workersReadThePictureAsStarted()
{
    QImage picture = boardLikePicture(200, 300, 5);
    ConversionRun reference;
    QCOMPARE(runToEnd(reference, request(picture, {255, 0}, path("ref.PCB"))), QString());

    ConversionRun run;
    QSignalSpy completed(&run, &ConversionRun::completed);
    QVERIFY(run.start(request(picture, {255, 0}, path("copy.PCB"))));
    picture.mirror(true, true); // the window's picture changes while the workers read
    picture.fill(Qt::red);
    QVERIFY(completed.wait(60000));
    QCOMPARE(completed.first().first().toString(), QString());
    auto sorted = [](QList<QByteArray> list) {
        std::sort(list.begin(), list.end());
        return list;
    };
    QCOMPARE(sorted(records(readAll(path("copy.PCB")), &pcbFormat())),
             sorted(records(readAll(path("ref.PCB")), &pcbFormat())));
}

void TestConversionRun::emptyListDoesNothing()
{
    ConversionRun run;
    QVERIFY(!run.start(request(threeRuns, {}, path("empty.PCB"))));
    QVERIFY(!QFile::exists(path("empty.PCB")));
    QVERIFY(!run.isRunning());
}

void TestConversionRun::typedResolutions_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("dotsPerInch"); // 0: refused
    QTest::addRow("plain") << "600" << 600;
    QTest::addRow("blanks around") << " 1200 " << 1200;
    QTest::addRow("largest") << "2147483647" << 2147483647;
    QTest::addRow("empty") << "" << 0;
    QTest::addRow("letters") << "abc" << 0;
    QTest::addRow("zero") << "0" << 0;
    QTest::addRow("negative") << "-600" << 0;
    QTest::addRow("beyond 32 bits") << "2147483648" << 0;
    QTest::addRow("fraction") << "600.5" << 0;
}

void TestConversionRun::typedResolutions()
{
    QFETCH(QString, typed);
    QFETCH(int, dotsPerInch);
    QCOMPARE(typedResolution(typed).value_or(0), dotsPerInch);
    if (dotsPerInch > 0) {
        QCOMPARE(parseResolution(typed, u"X"), dotsPerInch);
        return;
    }
    try {
        parseResolution(typed, u"Y");
        QFAIL("a bad resolution must be refused");
    } catch (const OstrelError &error) {
        const QString named = QStringLiteral("The Y resolution \"%1\"").arg(typed);
        QVERIFY2(error.message().startsWith(named), qPrintable(error.message()));
    }
}

void TestConversionRun::badResolutionStartsNothing_data()
{
    QTest::addColumn<int>("xres");
    QTest::addColumn<int>("yres");
    QTest::addColumn<QString>("named");
    QTest::addRow("zero Y") << 600 << 0 << "The Y resolution \"0\"";
    QTest::addRow("negative X") << -600 << 600 << "The X resolution \"-600\"";
}

void TestConversionRun::badResolutionStartsNothing()
{
    QFETCH(int, xres);
    QFETCH(int, yres);
    QFETCH(QString, named);
    ConversionRun run;
    QSignalSpy range(&run, &ConversionRun::progressRangeChanged);
    RunRequest r = request(threeRuns, {255}, path("bad.PCB"));
    r.xres = xres;
    r.yres = yres;
    try {
        run.start(r);
        QFAIL("a bad resolution must not start a run");
    } catch (const OstrelError &error) {
        QVERIFY2(error.message().contains(named), qPrintable(error.message()));
    }
    QVERIFY(!QFile::exists(path("bad.PCB")));
    QVERIFY(!run.isRunning());
    QCOMPARE(range.size(), 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).filter("bad"), QStringList());
}

void TestConversionRun::uncreatableFileStartsNothing()
{
    ConversionRun run;
    for (const QString &target : {path("no-such-folder/x.PCB"), dir.path()}) {
        QVERIFY_THROWS_EXCEPTION(OstrelError, run.start(request(threeRuns, {255}, target)));
        QVERIFY(!run.isRunning());
    }
}

void TestConversionRun::writeErrorKeepsExistingFile()
{
    const QString target = path("kept.PCB");
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old board\r\n");
    }
    // The disk fills up in the middle of the run: writes past 64 KiB fail.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    ConversionRun run;
    const QString error =
        runToEnd(run, request(boardLikePicture(400, 400, 3), {255, 0, 0xff0000}, target));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY2(error.contains(QStringLiteral("Cannot write")), qPrintable(error));
    QCOMPARE(readAll(target), QByteArray("old board\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).filter("kept"), QStringList{"kept.PCB"});
    QVERIFY(!run.isRunning());
    // The run is over: the next one works.
    QCOMPARE(runToEnd(run, request(threeRuns, {255}, target)), QString());
    QCOMPARE(readAll(target), readGolden("three-runs.PCB"));
}

void TestConversionRun::deviceWriteErrorIsReported()
{
    if (!QFile::exists("/dev/full"))
        QSKIP("no /dev/full here");
    ConversionRun run;
    const QString error = runToEnd(run, request(threeRuns, {255}, "/dev/full"));
    QVERIFY2(error.contains(QStringLiteral("Cannot write \"/dev/full\": No space left")),
             qPrintable(error));
    QVERIFY(!run.isRunning());
}

namespace {

// A small file system of its own, so the disk can fill up or be read-only; needs root.
class ScratchDisk
{
public:
    explicit ScratchDisk(const QString &folder) : m_folder(folder)
    {
        QDir().mkpath(folder);
        m_mounted =
            QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", folder}) == 0;
    }
    ~ScratchDisk()
    {
        if (m_mounted)
            QProcess::execute("umount", {m_folder});
    }
    bool mounted() const { return m_mounted; }
    bool makeReadOnly() { return QProcess::execute("mount", {"-o", "remount,ro", m_folder}) == 0; }

private:
    QString m_folder;
    bool m_mounted = false;
};

} // namespace

void TestConversionRun::fullOrReadOnlyDiskKeepsExistingFile_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("cause");
    QTest::addRow("disk full in the middle of the run") << false << "No space left on device";
    QTest::addRow("read-only file system") << true << "Read-only file system";
}

void TestConversionRun::fullOrReadOnlyDiskKeepsExistingFile()
{
    QFETCH(bool, readOnly);
    QFETCH(QString, cause);
    ScratchDisk disk(path("disk"));
    if (!disk.mounted())
        QSKIP("cannot mount a scratch file system here (needs root)");
    const QString target = path("disk/board.PCB");
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old board\r\n");
    }
    if (readOnly)
        QVERIFY(disk.makeReadOnly());
    ConversionRun run;
    const QString error = runToEnd(run, request(boardLikePicture(400, 400, 3), {255, 0}, target));
    QVERIFY2(error.contains(cause), qPrintable(error));
    QVERIFY(!run.isRunning());
    QCOMPARE(readAll(target), QByteArray("old board\r\n"));
    QCOMPARE(QDir(path("disk")).entryList(QDir::Files), QStringList{"board.PCB"});
}

void TestConversionRun::folderRemovedDuringRunIsReported()
{
    QVERIFY(QDir().mkpath(path("gone")));
    ConversionRun run;
    QSignalSpy completed(&run, &ConversionRun::completed);
    QVERIFY(run.start(request(boardLikePicture(1500, 1500, 4), {255, 0}, path("gone/board.PCB"))));
    QVERIFY(QDir(path("gone")).removeRecursively());
    QVERIFY(completed.wait(60000));
    const QString error = completed.first().first().toString();
    QVERIFY2(error.contains(QStringLiteral("Cannot write")), qPrintable(error));
    QVERIFY(!QFile::exists(path("gone/board.PCB")));
    QVERIFY(!run.isRunning());
}

void TestConversionRun::secondRunRefusedAndAbortDiscards()
{
    const QImage big = boardLikePicture(2000, 2000, 9);
    ConversionRun run;
    QSignalSpy completed(&run, &ConversionRun::completed);
    QVERIFY(run.start(request(big, {255, 0, 0xff0000, 0x00ff00}, path("big.PCB"))));
    QVERIFY_THROWS_EXCEPTION(OstrelError, run.start(request(threeRuns, {255}, path("second.PCB"))));
    QVERIFY(!QFile::exists(path("second.PCB")));
    run.abort();
    QVERIFY(!run.isRunning());
    QCoreApplication::processEvents();
    QCOMPARE(completed.size(), 0);
    QVERIFY(!QFile::exists(path("big.PCB")));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).filter("big"), QStringList());
    QCOMPARE(runToEnd(run, request(threeRuns, {255}, path("after.PCB"))), QString());
    QCOMPARE(readAll(path("after.PCB")), readGolden("three-runs.PCB"));
}

QTEST_GUILESS_MAIN(TestConversionRun)
#include "test_conversion_run.moc"
