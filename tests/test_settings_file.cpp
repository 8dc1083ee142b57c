#include "OstrelError.h"
#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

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
    return settings;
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
    void textsAreTakenAsStored();
    void saveKeepsTheRestOfTheFile_data();
    void saveKeepsTheRestOfTheFile();
    void saveKeepsFilePermissions();
    void unwritablePath_data();
    void unwritablePath();
    void keysAfterAFailedWriteAreNotWritten();
    void ordinaryUserAndReadOnlyFiles_data();
    void ordinaryUserAndReadOnlyFiles();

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
    QVERIFY2(!QFileInfo::exists(iniPath()), "loading must not create the file");

    file.save(loaded);
    QCOMPARE(readAll(iniPath()), QByteArray("[CONFIG]\nXRES=600\nYRES=600\nLAYER=0\nMIL=2\n"));
}

void TestSettingsFile::roundTrip()
{
    const SettingsFile file(iniPath());
    Settings settings = sample();
    settings.layer = -1;                       // what the window saves with no layer selected
    settings.xres = QStringLiteral(" 6 0;0 "); // pasted text must come back as it was
    file.save(settings);
    const Settings loaded = file.load();
    QCOMPARE(loaded.xres, settings.xres);
    QCOMPARE(loaded.yres, settings.yres);
    QCOMPARE(loaded.mil, settings.mil);
    QCOMPARE(loaded.layer, -1);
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
                             "[LAST]\nB=2\n";
    QTest::newRow("LF") << before << after;
    QTest::newRow("CR LF") << QByteArray(before).replace("\n", "\r\n")
                           << QByteArray(after).replace("\n", "\r\n");
    QTest::newRow("no final line end") << QByteArray("[CONFIG]\nMIL=9")
                                       << QByteArray("[CONFIG]\nMIL=3\nXRES=1200\nYRES=800\n"
                                                     "LAYER=4\n");
    QTest::newRow("section elsewhere") << QByteArray("[OTHER]\nA=1")
                                       << QByteArray("[OTHER]\nA=1\n[CONFIG]\nXRES=1200\n"
                                                     "YRES=800\nLAYER=4\nMIL=3\n");
}

void TestSettingsFile::saveKeepsTheRestOfTheFile()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    writeAll(iniPath(), before);
    SettingsFile(iniPath()).save(sample());
    QCOMPARE(readAll(iniPath()), after);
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

void TestSettingsFile::keysAfterAFailedWriteAreNotWritten()
{
    // A value too long to store makes the second write fail: XRES is written, the rest not.
    writeAll(iniPath(), "[CONFIG]\nXRES=1\nYRES=2\nLAYER=3\nMIL=4\n");
    Settings settings = sample();
    settings.yres = QString(2000, QLatin1Char('9'));
    QCOMPARE(saveError(SettingsFile(iniPath()), settings),
             QStringLiteral("Unable to write to %1").arg(iniPath()));
    QCOMPARE(readAll(iniPath()), QByteArray("[CONFIG]\nXRES=1200\nYRES=2\nLAYER=3\nMIL=4\n"));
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

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "test_settings_file.moc"
