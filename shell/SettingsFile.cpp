#include "SettingsFile.h"

#include "OstrelError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <minIni.h>

#include <algorithm>
#include <array>

namespace {

const char *const section = "CONFIG";

// minIni reads at most this much of one value anyway.
constexpr int valueBufferSize = 512;

QString readText(const QByteArray &file, const char *key, const QString &fallback)
{
    std::array<char, valueBufferSize> buffer{};
    ini_gets(section, key, fallback.toUtf8().constData(), buffer.data(), int(buffer.size()),
             file.constData());
    return QString::fromUtf8(buffer.data());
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

} // namespace

SettingsFile::SettingsFile(QString path) : m_path(std::move(path)) {}

QString SettingsFile::defaultPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/set.ini");
}

Settings SettingsFile::load() const
{
    Settings settings;
    if (!isReadableFile(m_path))
        return settings;
    const QByteArray file = QFile::encodeName(m_path);
    settings.xres = readText(file, "XRES", settings.xres);
    settings.yres = readText(file, "YRES", settings.yres);
    settings.mil = readText(file, "MIL", settings.mil);
    // minIni's own integer read takes "12abc" as 12; the whole value must be a number.
    settings.layer = parseLayer(readText(file, "LAYER", QString()));
    return settings;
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
    // minIni keeps the line ends of lines it copies but writes its own as LF alone.
    const bool crlf = contents.contains("\r\n");
    contents.replace("\r\n", "\n");

    QTemporaryDir scratchDir;
    if (!scratchDir.isValid())
        fail();
    const QString scratchPath = scratchDir.filePath(QStringLiteral("set.ini"));
    const QByteArray scratch = QFile::encodeName(scratchPath);
    // minIni starts a file that exists but is empty with a blank line; let it create one.
    if (!contents.isEmpty()) {
        QFile copy(scratchPath);
        if (!copy.open(QIODevice::WriteOnly) || copy.write(contents) != contents.size())
            fail();
    }

    const auto writeText = [&](const char *key, const QString &value) {
        const QByteArray utf8 = value.toUtf8();
        if (ini_puts(section, key, utf8.constData(), scratch.constData()) == 0)
            fail();
        // minIni cuts long values short without saying so.
        if (readText(scratch, key, QString()) != value)
            fail();
        QFile edited(scratchPath);
        if (!edited.open(QIODevice::ReadOnly))
            fail();
        QByteArray bytes = edited.readAll();
        if (crlf)
            bytes.replace("\n", "\r\n");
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
}
