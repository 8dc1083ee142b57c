#include "SettingsFile.h"

#include "OstrelError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <minIni.h>

#include <algorithm>
#include <array>

namespace {

const char *const section = "CONFIG";

// minIni reads at most this much of one value anyway.
constexpr int valueBufferSize = 512;

const QByteArray utf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");

QByteArray readBytes(const QByteArray &file, const char *key, const QByteArray &fallback)
{
    std::array<char, valueBufferSize> buffer{};
    ini_gets(section, key, fallback.constData(), buffer.data(), int(buffer.size()),
             file.constData());
    return QByteArray(buffer.data());
}

QString readText(const QByteArray &file, const char *key, const QString &fallback)
{
    return QString::fromUtf8(readBytes(file, key, fallback.toUtf8()));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Why minIni cannot read the file, or nothing. It reads bytes, so text in any 8-bit code page
// and lines of any shape are fine; but it stops each line at a NUL byte, and UTF-16 text
// (which has NULs wherever it holds ASCII, or at least a byte-order mark) means nothing to it.
QString unreadableReason(const QByteArray &contents)
{
    if (contents.startsWith("\xFF\xFE") || contents.startsWith("\xFE\xFF"))
        return QStringLiteral("it is UTF-16 text");
    if (contents.contains('\0'))
        return QStringLiteral("it holds NUL bytes");
    return QString();
}

// Only a regular file is read: a directory or a pipe of that name would fail or block.
bool isReadableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

QString displayPath(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// LAYER is decimal, or hexadecimal after "0x"/"0X"; anything else, even "12abc", reads as 0.
qint32 parseLayer(const QString &text)
{
    const bool hex = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const QString digits = hex ? text.mid(2) : text;
    const auto isDigit = [hex](QChar c) {
        const char16_t u = c.unicode();
        return (u >= '0' && u <= '9') ||
               (hex && ((u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')));
    };
    const bool hasSign =
        !hex && (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+')));
    const auto first = digits.begin() + (hasSign ? 1 : 0);
    if (first == digits.end() || !std::all_of(first, digits.end(), isDigit))
        return 0;
    bool ok = false;
    if (hex) {
        // Eight hex digits fill the 32 bits: 0xFFFFFFFF reads as -1.
        const uint value = digits.toUInt(&ok, 16);
        return ok ? qint32(value) : 0;
    }
    const int value = digits.toInt(&ok, 10);
    return ok ? value : 0;
}

// TOL is a decimal number from 0 to 100; anything else reads as 0.
double parseTolerance(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && value >= 0 && value <= 100 ? value : 0;
}

// BACKGROUND is colour values (red + 256 green + 65536 blue) apart by spaces; the values that
// are not colours are left out.
QList<TraceColour> parseColours(const QString &text)
{
    QList<TraceColour> colours;
    for (const QString &value : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const std::optional<TraceColour> colour = parseTraceColour(value);
        if (colour && *colour >= 0 && *colour <= 0xffffff && !colours.contains(*colour))
            colours.append(*colour);
    }
    return colours;
}

QString coloursText(const QList<TraceColour> &colours)
{
    QStringList values;
    for (const TraceColour colour : colours)
        values.append(traceColourText(colour));
    return values.join(QLatin1Char(' '));
}

Settings readSettings(const QByteArray &file)
{
    Settings settings;
    settings.xres = readText(file, "XRES", settings.xres);
    settings.yres = readText(file, "YRES", settings.yres);
    settings.mil = readText(file, "MIL", settings.mil);
    // minIni's own integer read takes "12abc" as 12; the whole value must be a number.
    settings.layer = parseLayer(readText(file, "LAYER", QString()));
    settings.tolerance = parseTolerance(readText(file, "TOL", QString()));
    settings.background = parseColours(readText(file, "BACKGROUND", QString()));
    // DESPECKLE is a whole number of pixels from 0; anything else reads as 0.
    bool ok = false;
    settings.despeckle = readText(file, "DESPECKLE", QString()).toLongLong(&ok);
    if (!ok || settings.despeckle < 0)
        settings.despeckle = 0;
    return settings;
}

} // namespace

SettingsFile::SettingsFile(QString path) : m_path(std::move(path)) {}

QString SettingsFile::defaultPath()
{
    // The application's name is the window's error caption, so the folder is named here.
    return pathIn(QCoreApplication::applicationDirPath(),
                  QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                      QStringLiteral("/ostrel"));
}

QString SettingsFile::pathIn(const QString &programFolder, const QString &configFolder)
{
    const QString beside = programFolder + QStringLiteral("/set.ini");
    const QFileInfo besideFile(beside);
    // Programs under /usr (the package's and `cmake --install`'s) are shared and belong to the
    // package manager: even root, who may write there, keeps its settings in its own folder.
    const bool shared = QDir::cleanPath(programFolder).startsWith(QLatin1String("/usr/"));
    if (!shared &&
        (QFileInfo(programFolder).isWritable() || (besideFile.isFile() && besideFile.isWritable())))
        return beside;
    // A folder that cannot be made shows up as the usual error when the settings are saved.
    QDir().mkpath(configFolder);
    return configFolder + QStringLiteral("/set.ini");
}

Settings SettingsFile::load() const
{
    if (!isReadableFile(m_path))
        return Settings();
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return Settings();
    const QByteArray contents = file.readAll();
    if (!unreadableReason(contents).isEmpty())
        return Settings();
    if (!contents.startsWith(utf8Mark))
        return readSettings(QFile::encodeName(m_path));
    // minIni would take the UTF-8 byte-order mark for part of the first line.
    QTemporaryDir scratchDir;
    const QString copyPath = scratchDir.filePath(QStringLiteral("set.ini"));
    if (!scratchDir.isValid() || !writeFile(copyPath, contents.mid(utf8Mark.size())))
        return Settings();
    return readSettings(QFile::encodeName(copyPath));
}

// minIni edits by writing a temporary file and renaming it over the original after deleting
// it, without checking any step: it would replace a read-only file, delete an empty folder of
// that name, and report success on a full disk. So it only edits a private copy here, and each
// edited copy is committed to the real file with checked, atomic writes.
void SettingsFile::save(const Settings &settings) const
{
    const QString shownPath = displayPath(m_path);
    const auto fail = [&shownPath] {
        throw OstrelError(QStringLiteral("Unable to write to %1").arg(shownPath));
    };

    const QFileInfo info(m_path);
    QByteArray contents;
    if (info.exists()) {
        if (!info.isFile())
            fail();
        QFile existing(m_path);
        if (!existing.open(QIODevice::ReadOnly))
            fail();
        contents = existing.readAll();
    }
    // Written over, it would lose all it holds for the defaults load() gave instead.
    if (const QString reason = unreadableReason(contents); !reason.isEmpty())
        throw OstrelError(QStringLiteral("Settings not saved: %1 cannot be read as a settings "
                                         "file (%2); it was left as it is. Save it as ANSI or "
                                         "UTF-8 text.")
                              .arg(shownPath, reason));
    // minIni sees neither a UTF-8 byte-order mark nor CR LF: it keeps the line ends of lines
    // it copies but writes its own as LF alone. The file keeps both as it had them.
    const bool marked = contents.startsWith(utf8Mark);
    if (marked)
        contents.remove(0, utf8Mark.size());
    const bool crlf = contents.contains("\r\n");
    contents.replace("\r\n", "\n");

    QTemporaryDir scratchDir;
    if (!scratchDir.isValid())
        fail();
    const QString scratchPath = scratchDir.filePath(QStringLiteral("set.ini"));
    const QByteArray scratch = QFile::encodeName(scratchPath);
    // minIni starts a file that exists but is empty with a blank line; let it create one.
    if (!contents.isEmpty() && !writeFile(scratchPath, contents))
        fail();

    const auto writeText = [&](const char *key, const QString &value) {
        const QByteArray utf8 = value.toUtf8();
        if (ini_puts(section, key, utf8.constData(), scratch.constData()) == 0)
            fail();
        // minIni writes a long value whole but reads back only its start, without saying so;
        // a value cut at a line break is not too long but cannot be stored either.
        const QByteArray stored = readBytes(scratch, key, QByteArray());
        if (stored != utf8) {
            if (stored.size() < utf8.size() && utf8.startsWith(stored) &&
                utf8.at(stored.size()) != '\n')
                throw OstrelError(
                    QStringLiteral(
                        "Unable to write %1 to %2: the value is too long (%3 characters)")
                        .arg(QLatin1String(key), shownPath, QString::number(value.size())));
            fail();
        }
        QFile edited(scratchPath);
        if (!edited.open(QIODevice::ReadOnly))
            fail();
        QByteArray bytes = edited.readAll();
        if (crlf)
            bytes.replace("\n", "\r\n");
        if (marked)
            bytes.prepend(utf8Mark);
        QSaveFile target(m_path);
        // A writable file in a read-only folder can still be written in place.
        target.setDirectWriteFallback(true);
        if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size() ||
            !target.commit())
            fail();
    };

    writeText("XRES", settings.xres);
    writeText("YRES", settings.yres);
    writeText("LAYER", QString::number(settings.layer));
    writeText("MIL", settings.mil);
    // The shortest text that reads back as the same number: 0.1, not 0.10000000000000001.
    writeText("TOL", QString::number(settings.tolerance, 'g', QLocale::FloatingPointShortest));
    // A file that never had background colours is not given the key.
    if (!settings.background.isEmpty() || !readBytes(scratch, "BACKGROUND", QByteArray()).isEmpty())
        writeText("BACKGROUND", coloursText(settings.background));
    if (settings.despeckle != 0 || !readBytes(scratch, "DESPECKLE", QByteArray()).isEmpty())
        writeText("DESPECKLE", QString::number(settings.despeckle));
}
