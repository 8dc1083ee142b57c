#include "OstrelError.h"
#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

Settings sample()
{
    Settings settings;
    settings.xres = QStringLiteral("1200");
    settings.yres = QStringLiteral("800");
    settings.mil = QStringLiteral("3");
    settings.layer = 4;
    settings.tolerance = 7.5;
    return settings;
}

QByteArray encoded(const QString &text, QStringConverter::Encoding encoding, bool withMark)
{
    QStringEncoder encoder(encoding, withMark ? QStringConverter::Flag::WriteBom
                                              : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

// Returns the message of the OstrelError that save() throws, or an empty text if it succeeds.
QString saveError(const SettingsFile &file, const Settings &settings)
{
    try {
        file.save(settings);
    } catch (const OstrelError &error) {
        return error.message();
    }
    return QString();
}

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void missingFileGivesDefaultsAndSaveCreatesKeysInWriteOrder();
    void roundTrip();
    void layerValue_data();
    void layerValue();
    void toleranceValue_data();
    void toleranceValue();
    void backgroundValue_data();
    void backgroundValue();
    void toleranceIsWrittenAsItsShortestText_data();
    void toleranceIsWrittenAsItsShortestText();
    void fileWithoutTolerance();
    void textsAreTakenAsStored();
    void saveKeepsTheRestOfTheFile_data();
    void saveKeepsTheRestOfTheFile();
    void utf8ByteOrderMarkIsReadPast();
    void unreadableFileIsLeftAsItIs_data();
    void unreadableFileIsLeftAsItIs();
    void saveKeepsFilePermissions();
    void unwritablePath_data();
    void unwritablePath();
    void valueThatCannotBeStored_data();
    void valueThatCannotBeStored();
    void ordinaryUserAndReadOnlyFiles_data();
    void ordinaryUserAndReadOnlyFiles();
    void whereTheSettingsLive_data();
    void whereTheSettingsLive();

private:
    QString iniPath() const { return m_dir->filePath(QStringLiteral("set.ini")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSettingsFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSettingsFile::missingFileGivesDefaultsAndSaveCreatesKeysInWriteOrder()
{
    const SettingsFile file(iniPath());
    const Settings loaded = file.load();
    QCOMPARE(loaded.xres, QStringLiteral("600"));
    QCOMPARE(loaded.yres, QStringLiteral("600"));
    QCOMPARE(loaded.mil, QStringLiteral("2"));
    QCOMPARE(loaded.layer, 0);
    QCOMPARE(loaded.tolerance, 0.0);
    QVERIFY2(!QFileInfo::exists(iniPath()), "loading must not create the file");

    file.save(loaded);
    QCOMPARE(readAll(iniPath()),
             QByteArray("[CONFIG]\nXRES=600\nYRES=600\nLAYER=0\nMIL=2\nTOL=0\n"));
}

void TestSettingsFile::roundTrip()
{
    const SettingsFile file(iniPath());
    Settings settings = sample();
    settings.layer = -1;                       // what the window saves with no layer selected
    settings.xres = QStringLiteral(" 6 0;0 "); // a text loaded earlier must come back as it was
    settings.yres = QString(500, QLatin1Char('9')); // long, but minIni still reads it whole
    settings.tolerance = 12.5;
    settings.background = {0x284e1e, 0, 0xffffff};
    settings.despeckle = 12;
    file.save(settings);
    const Settings loaded = file.load();
    QCOMPARE(loaded.xres, settings.xres);
    QCOMPARE(loaded.yres, settings.yres);
    QCOMPARE(loaded.mil, settings.mil);
    QCOMPARE(loaded.layer, -1);
    QCOMPARE(loaded.tolerance, 12.5);
    QCOMPARE(loaded.background, settings.background);
    QCOMPARE(loaded.despeckle, 12);
}

void TestSettingsFile::layerValue_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<qint32>("layer");
    QTest::newRow("decimal") << QByteArray("LAYER=9") << 9;
    QTest::newRow("negative") << QByteArray("LAYER=-1") << -1;
    QTest::newRow("plus sign") << QByteArray("LAYER=+7") << 7;
    QTest::newRow("hex 0x") << QByteArray("LAYER=0x5") << 5;
    QTest::newRow("hex 0X") << QByteArray("LAYER=0X1F") << 31;
    QTest::newRow("hex wraps to 32 bits") << QByteArray("LAYER=0xFFFFFFFF") << -1;
    QTest::newRow("letters") << QByteArray("LAYER=abc") << 0;
    QTest::newRow("number then letters") << QByteArray("LAYER=12abc") << 0;
    QTest::newRow("bad hex digit") << QByteArray("LAYER=0x5g") << 0;
    QTest::newRow("prefix alone") << QByteArray("LAYER=0x") << 0;
    QTest::newRow("too big") << QByteArray("LAYER=2147483648") << 0;
    QTest::newRow("empty") << QByteArray("LAYER=") << 0;
    QTest::newRow("missing") << QByteArray("OTHER=5") << 0;
    QTest::newRow("lower-case key") << QByteArray("layer=6") << 6;
}

void TestSettingsFile::layerValue()
{
    QFETCH(QByteArray, stored);
    QFETCH(qint32, layer);
    writeAll(iniPath(), "[CONFIG]\n" + stored + "\n");
    QCOMPARE(SettingsFile(iniPath()).load().layer, layer);
}

void TestSettingsFile::toleranceValue_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<double>("tolerance");
    QTest::newRow("fraction") << QByteArray("TOL=12.5") << 12.5;
    QTest::newRow("spaces around") << QByteArray("TOL=  0.25  ") << 0.25;
    QTest::newRow("lowest") << QByteArray("TOL=0") << 0.0;
    QTest::newRow("highest") << QByteArray("TOL=100") << 100.0;
    QTest::newRow("below range") << QByteArray("TOL=-0.5") << 0.0;
    QTest::newRow("above range") << QByteArray("TOL=100.01") << 0.0;
    QTest::newRow("decimal comma") << QByteArray("TOL=12,5") << 0.0;
    QTest::newRow("number then letters") << QByteArray("TOL=12.5abc") << 0.0;
    QTest::newRow("letters") << QByteArray("TOL=abc") << 0.0;
    QTest::newRow("not a number") << QByteArray("TOL=nan") << 0.0;
    QTest::newRow("infinity") << QByteArray("TOL=inf") << 0.0;
    QTest::newRow("empty") << QByteArray("TOL=") << 0.0;
}

void TestSettingsFile::toleranceValue()
{
    QFETCH(QByteArray, stored);
    QFETCH(double, tolerance);
    writeAll(iniPath(), "[CONFIG]\nXRES=300\n" + stored + "\n");
    const Settings loaded = SettingsFile(iniPath()).load();
    QCOMPARE(loaded.tolerance, tolerance);
    QCOMPARE(loaded.xres, QStringLiteral("300"));
}

void TestSettingsFile::backgroundValue_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QList<TraceColour>>("background");
    QTest::newRow("colours") << QByteArray("BACKGROUND=2641438 0 16777215")
                             << QList<TraceColour>{2641438, 0, 16777215};
    QTest::newRow("what is not a colour is left out")
        << QByteArray("BACKGROUND=12 x -1 16777216 1.5 12  7") << QList<TraceColour>{12, 7};
    QTest::newRow("empty") << QByteArray("BACKGROUND=") << QList<TraceColour>{};
    QTest::newRow("missing") << QByteArray("OTHER=5") << QList<TraceColour>{};
}

void TestSettingsFile::backgroundValue()
{
    QFETCH(QByteArray, stored);
    QFETCH(QList<TraceColour>, background);
    writeAll(iniPath(), "[CONFIG]\nTOL=3\n" + stored + "\n");
    const Settings loaded = SettingsFile(iniPath()).load();
    QCOMPARE(loaded.background, background);
    QCOMPARE(loaded.tolerance, 3.0);
}

void TestSettingsFile::toleranceIsWrittenAsItsShortestText_data()
{
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("whole") << 100.0 << QByteArray("TOL=100\n");
    QTest::newRow("half") << 12.5 << QByteArray("TOL=12.5\n");
    QTest::newRow("no binary fraction") << 0.1 << QByteArray("TOL=0.1\n");
    QTest::newRow("a third") << 100.0 / 3 << QByteArray("TOL=33.333333333333336\n");
}

void TestSettingsFile::toleranceIsWrittenAsItsShortestText()
{
    QFETCH(double, tolerance);
    QFETCH(QByteArray, line);
    const SettingsFile file(iniPath());
    Settings settings = sample();
    settings.tolerance = tolerance;
    file.save(settings);
    QVERIFY2(readAll(iniPath()).endsWith("\nMIL=3\n" + line), readAll(iniPath()));
    QCOMPARE(file.load().tolerance, tolerance);
}

void TestSettingsFile::fileWithoutTolerance()
{
    // A file from before the key: the four keys load as ever, TOL is added after them.
    const QByteArray before = "[CONFIG]\nXRES=300\nYRES=200\nLAYER=3\nMIL=4\n[OTHER]\nA=1\n";
    writeAll(iniPath(), before);
    const SettingsFile file(iniPath());
    const Settings loaded = file.load();
    QCOMPARE(loaded.xres, QStringLiteral("300"));
    QCOMPARE(loaded.yres, QStringLiteral("200"));
    QCOMPARE(loaded.mil, QStringLiteral("4"));
    QCOMPARE(loaded.layer, 3);
    QCOMPARE(loaded.tolerance, 0.0);

    file.save(loaded);
    QCOMPARE(readAll(iniPath()),
             QByteArray("[CONFIG]\nXRES=300\nYRES=200\nLAYER=3\nMIL=4\nTOL=0\n[OTHER]\nA=1\n"));
}

void TestSettingsFile::textsAreTakenAsStored()
{
    // A hand-edited file: odd values load unchanged, CR LF lines, no final line end.
    writeAll(iniPath(), "[OTHER]\r\nXRES=1\r\n[CONFIG]\r\nXRES=abc\r\nYRES=\r\nMIL=  7  ");
    const Settings loaded = SettingsFile(iniPath()).load();
    QCOMPARE(loaded.xres, QStringLiteral("abc"));
    QCOMPARE(loaded.yres, QString());
    QCOMPARE(loaded.mil, QStringLiteral("7"));
}

void TestSettingsFile::saveKeepsTheRestOfTheFile_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    const QByteArray before = "; made by hand\n[OTHER]\nA=1 ; not ours\n\n[CONFIG]\n"
                              "; scanner\nXRES=300\nEXTRA=keep\n[LAST]\nB=2\n";
    const QByteArray after = "; made by hand\n[OTHER]\nA=1 ; not ours\n\n[CONFIG]\n"
                             "; scanner\nXRES=1200\nEXTRA=keep\nYRES=800\nLAYER=4\nMIL=3\n"
                             "TOL=7.5\n[LAST]\nB=2\n";
    QTest::newRow("LF") << before << after;
    QTest::newRow("CR LF") << QByteArray(before).replace("\n", "\r\n")
                           << QByteArray(after).replace("\n", "\r\n");
    QTest::newRow("no final line end") << QByteArray("[CONFIG]\nMIL=9")
                                       << QByteArray("[CONFIG]\nMIL=3\nXRES=1200\nYRES=800\n"
                                                     "LAYER=4\nTOL=7.5\n");
    QTest::newRow("section elsewhere") << QByteArray("[OTHER]\nA=1")
                                       << QByteArray("[OTHER]\nA=1\n[CONFIG]\nXRES=1200\n"
                                                     "YRES=800\nLAYER=4\nMIL=3\nTOL=7.5\n");
    // Odd but readable: a comment in a legacy code page (GBK), lines of no known shape.
    QTest::newRow("odd lines") << QByteArray("; \xC9\xA8\xC3\xE8\n[CONFIG]\njust words\n=1\n"
                                             "XRES=1\n")
                               << QByteArray("; \xC9\xA8\xC3\xE8\n[CONFIG]\njust words\n=1\n"
                                             "XRES=1200\nYRES=800\nLAYER=4\nMIL=3\nTOL=7.5\n");
    QTest::newRow("UTF-8 byte-order mark")
        << QByteArray("\xEF\xBB\xBF[CONFIG]\r\nXRES=1\r\n[OTHER]\r\nA=1\r\n")
        << QByteArray("\xEF\xBB\xBF[CONFIG]\r\nXRES=1200\r\nYRES=800\r\nLAYER=4\r\nMIL=3\r\n"
                      "TOL=7.5\r\n[OTHER]\r\nA=1\r\n");
}

void TestSettingsFile::saveKeepsTheRestOfTheFile()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    writeAll(iniPath(), before);
    SettingsFile(iniPath()).save(sample());
    QCOMPARE(readAll(iniPath()), after);
}

void TestSettingsFile::utf8ByteOrderMarkIsReadPast()
{
    // As a Windows editor saves UTF-8; the mark is no part of the first line.
    writeAll(iniPath(), "\xEF\xBB\xBF[CONFIG]\r\nXRES=1200\r\nMIL=\xE5\x85\xAD\r\nTOL=12.5\r\n");
    const Settings loaded = SettingsFile(iniPath()).load();
    QCOMPARE(loaded.xres, QStringLiteral("1200"));
    QCOMPARE(loaded.mil, QStringLiteral("六"));
    QCOMPARE(loaded.tolerance, 12.5);
}

void TestSettingsFile::unreadableFileIsLeftAsItIs_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("reason");
    const QString text = QStringLiteral("[CONFIG]\r\nXRES=1200\r\n[OTHER]\r\nA=1\r\n");
    const QString utf16 = QStringLiteral("it is UTF-16 text");
    const QString nul = QStringLiteral("it holds NUL bytes");
    QTest::newRow("UTF-16 LE, marked") << encoded(text, QStringConverter::Utf16LE, true) << utf16;
    QTest::newRow("UTF-16 BE, marked") << encoded(text, QStringConverter::Utf16BE, true) << utf16;
    QTest::newRow("UTF-16 LE") << encoded(text, QStringConverter::Utf16LE, false) << nul;
    QTest::newRow("UTF-16 BE") << encoded(text, QStringConverter::Utf16BE, false) << nul;
    QTest::newRow("marked, no ASCII")
        << encoded(QStringLiteral("六"), QStringConverter::Utf16LE, true) << utf16;
    QTest::newRow("one NUL in a readable file")
        << QByteArray("[CONFIG]\nXRES=1200\n\0\n", 20) << nul;
}

void TestSettingsFile::unreadableFileIsLeftAsItIs()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, reason);
    writeAll(iniPath(), contents);
    const SettingsFile file(iniPath());
    const Settings loaded = file.load();
    QCOMPARE(loaded.xres, QStringLiteral("600"));
    QCOMPARE(loaded.layer, 0);

    QCOMPARE(saveError(file, loaded),
             QStringLiteral("Settings not saved: %1 cannot be read as a settings file (%2); it was "
                            "left as it is. Save it as ANSI or UTF-8 text.")
                 .arg(iniPath(), reason));
    QCOMPARE(readAll(iniPath()), contents);
}

void TestSettingsFile::saveKeepsFilePermissions()
{
    writeAll(iniPath(), "[CONFIG]\nXRES=300\n");
    const QByteArray name = QFile::encodeName(iniPath());
    QVERIFY(::chmod(name, 0600) == 0);
    SettingsFile(iniPath()).save(sample());
    struct stat status = {};
    QVERIFY(::stat(name, &status) == 0);
    QCOMPARE(status.st_mode & 07777, mode_t(0600));
}

void TestSettingsFile::unwritablePath_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("folderEntries"); // -1: no folder of that name
    QTest::newRow("empty folder of that name") << QStringLiteral("set.ini") << 0;
    QTest::newRow("folder of that name with a file") << QStringLiteral("set.ini") << 1;
    QTest::newRow("missing folder") << QStringLiteral("gone/set.ini") << -1;
    // Even root cannot create files there.
    QTest::newRow("inside /proc") << QStringLiteral("/proc/set.ini") << -1;
}

void TestSettingsFile::unwritablePath()
{
    QFETCH(QString, where);
    QFETCH(int, folderEntries);
    const QString path = QDir(m_dir->path()).filePath(where);
    if (folderEntries >= 0)
        QVERIFY(QDir().mkpath(path));
    if (folderEntries > 0)
        writeAll(path + QStringLiteral("/inside.txt"), "x");

    const SettingsFile file(path);
    QCOMPARE(saveError(file, sample()), QStringLiteral("Unable to write to %1").arg(path));
    if (folderEntries >= 0) {
        QVERIFY2(QFileInfo(path).isDir(), "the folder must survive a failed save");
        QCOMPARE(QDir(path).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(),
                 folderEntries);
    }
    QVERIFY2(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size() <= 1,
             "no stray temporary file");

    // The next start still works: defaults, no hang.
    const Settings loaded = file.load();
    QCOMPARE(loaded.xres, QStringLiteral("600"));
    QCOMPARE(loaded.layer, 0);
}

void TestSettingsFile::valueThatCannotBeStored_data()
{
    // The keys written before the bad one are saved, those after it are not.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message"); // %1: the file
    QTest::addColumn<QByteArray>("after");
    const QString tooLong(2000, QLatin1Char('9'));
    const QString tooLongMessage =
        QStringLiteral("Unable to write %2 to %1: the value is too long (2000 characters)");
    QTest::newRow("XRES too long") << "XRES" << tooLong << tooLongMessage.arg("%1", "XRES")
                                   << QByteArray("[CONFIG]\nXRES=1\nYRES=2\nLAYER=3\nMIL=4\n");
    QTest::newRow("YRES too long") << "YRES" << tooLong << tooLongMessage.arg("%1", "YRES")
                                   << QByteArray("[CONFIG]\nXRES=1200\nYRES=2\nLAYER=3\nMIL=4\n");
    QTest::newRow("MIL too long") << "MIL" << tooLong << tooLongMessage.arg("%1", "MIL")
                                  << QByteArray("[CONFIG]\nXRES=1200\nYRES=800\nLAYER=4\nMIL=4\n");
    // minIni reads such a value back cut short too, but length is not the reason.
    QTest::newRow("MIL with a line break")
        << "MIL"
        << "2\nXRES=9"
        << "Unable to write to %1" << QByteArray("[CONFIG]\nXRES=1200\nYRES=800\nLAYER=4\nMIL=4\n");
}

void TestSettingsFile::valueThatCannotBeStored()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, message);
    QFETCH(QByteArray, after);
    writeAll(iniPath(), "[CONFIG]\nXRES=1\nYRES=2\nLAYER=3\nMIL=4\n");
    Settings settings = sample();
    const QHash<QString, QString *> texts = {
        {"XRES", &settings.xres}, {"YRES", &settings.yres}, {"MIL", &settings.mil}};
    *texts.value(key) = value;
    QCOMPARE(saveError(SettingsFile(iniPath()), settings), message.arg(iniPath()));
    QCOMPARE(readAll(iniPath()), after);
}

void TestSettingsFile::ordinaryUserAndReadOnlyFiles_data()
{
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("fileWritable");
    QTest::addColumn<bool>("saves");
    QTest::newRow("read-only file") << true << true << false << false;
    QTest::newRow("read-only folder, no file") << false << false << false << false;
    QTest::newRow("writable file in read-only folder") << false << true << true << true;
}

// Root writes through any permission, so these run as an ordinary user in a child process.
void TestSettingsFile::ordinaryUserAndReadOnlyFiles()
{
    QFETCH(bool, folderWritable);
    QFETCH(bool, fileExists);
    QFETCH(bool, fileWritable);
    QFETCH(bool, saves);

    const uid_t nobody = 65534;
    const bool asRoot = geteuid() == 0;
    const QString folder = m_dir->filePath(QStringLiteral("app"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/set.ini");
    const QByteArray before = "[CONFIG]\nXRES=1\n";
    if (fileExists) {
        writeAll(path, before);
        QVERIFY(::chmod(QFile::encodeName(path), fileWritable ? 0666 : 0444) == 0);
        if (asRoot)
            QVERIFY(::chown(QFile::encodeName(path), nobody, nobody) == 0);
    }
    QVERIFY(::chmod(QFile::encodeName(folder), folderWritable ? 0777 : 0555) == 0);
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()), 0755) == 0);

    const QString expectedError =
        saves ? QString() : QStringLiteral("Unable to write to %1").arg(path);
    if (asRoot) {
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            const bool dropped = setgid(nobody) == 0 && setuid(nobody) == 0;
            _exit(dropped && saveError(SettingsFile(path), sample()) == expectedError ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "save as an ordinary user");
    } else {
        QCOMPARE(saveError(SettingsFile(path), sample()), expectedError);
    }
    QVERIFY(::chmod(QFile::encodeName(folder), 0755) == 0);

    if (saves)
        QCOMPARE(SettingsFile(path).load().xres, QStringLiteral("1200"));
    else if (fileExists)
        QCOMPARE(readAll(path), before);
    else
        QVERIFY(!QFileInfo::exists(path));
}

void TestSettingsFile::whereTheSettingsLive_data()
{
    QTest::addColumn<QString>("programFolder"); // "" for one of the test's own
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<QString>("besideFile"); // "", "writable" or "read-only"
    QTest::addColumn<bool>("beside");
    QTest::addColumn<bool>("saves");
    QTest::newRow("writable program folder") << "" << true << "" << true << true;
    QTest::newRow("installed: read-only program folder") << "" << false << "" << false << true;
    QTest::newRow("read-only folder, writable set.ini")
        << "" << false << "writable" << true << true;
    QTest::newRow("read-only folder, read-only set.ini")
        << "" << false << "read-only" << false << true;
    // Made read-only on purpose: the settings stay where they are, and saving says it failed.
    QTest::newRow("writable folder, read-only set.ini")
        << "" << true << "read-only" << true << false;
    // Run by root, who could write there: the package's folder is still not the place.
    QTest::newRow("installed in /usr/bin") << "/usr/bin" << true << "" << false << true;
}

// As an ordinary user (root writes anywhere), the settings go where they can be kept, and a
// second start finds them there.
void TestSettingsFile::whereTheSettingsLive()
{
    QFETCH(QString, programFolder);
    QFETCH(bool, folderWritable);
    QFETCH(QString, besideFile);
    QFETCH(bool, beside);
    QFETCH(bool, saves);

    const uid_t nobody = 65534;
    const bool ownFolder = programFolder.isEmpty();
    // In a folder of the system the test runs as it is, changing nothing there.
    const bool asRoot = geteuid() == 0 && ownFolder;
    const QString program = ownFolder ? m_dir->filePath(QStringLiteral("bin")) : programFolder;
    const QString home = m_dir->filePath(QStringLiteral("home"));
    const QString config = home + QStringLiteral("/.config/ostrel");
    QVERIFY(QDir().mkpath(program) && QDir().mkpath(home));
    const QString besidePath = program + QStringLiteral("/set.ini");
    QVERIFY(ownFolder || !QFileInfo::exists(besidePath));
    if (!besideFile.isEmpty()) {
        writeAll(besidePath, "[CONFIG]\nXRES=1\n");
        QVERIFY(::chmod(QFile::encodeName(besidePath), besideFile == "writable" ? 0666 : 0444) ==
                0);
        if (asRoot)
            QVERIFY(::chown(QFile::encodeName(besidePath), nobody, nobody) == 0);
    }
    if (ownFolder)
        QVERIFY(::chmod(QFile::encodeName(program), folderWritable ? 0777 : 0555) == 0);
    QVERIFY(::chmod(QFile::encodeName(home), 0777) == 0);
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()), 0755) == 0);

    const QString expected = beside ? besidePath : config + QStringLiteral("/set.ini");
    // What went wrong, or nothing.
    const auto check = [&]() -> QString {
        const QString path = SettingsFile::pathIn(program, config);
        if (path != expected)
            return QStringLiteral("settings at %1, not %2").arg(path, expected);
        if (QFileInfo::exists(config) == beside)
            return QStringLiteral("the configuration folder made or not made wrongly");
        const QString error = saveError(SettingsFile(path), sample());
        if (error.isEmpty() != saves)
            return QStringLiteral("save: \"%1\"").arg(error);
        const QString again = SettingsFile::pathIn(program, config);
        if (saves && (again != path || SettingsFile(again).load().xres != sample().xres))
            return QStringLiteral("the next start reads %1").arg(again);
        return QString();
    };
    if (asRoot) {
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            const bool dropped = setgid(nobody) == 0 && setuid(nobody) == 0;
            const QString problem = dropped ? check() : QStringLiteral("cannot become nobody");
            if (!problem.isEmpty())
                std::fprintf(stderr, "%s\n", qPrintable(problem));
            _exit(problem.isEmpty() ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "as an ordinary user");
    } else {
        const QString problem = check();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    if (ownFolder)
        QVERIFY(::chmod(QFile::encodeName(program), 0755) == 0);
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "test_settings_file.moc"
