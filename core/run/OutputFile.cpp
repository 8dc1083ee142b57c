#include "run/OutputFile.h"

#include "OstrelError.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <fcntl.h>

namespace {

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// The descriptor that "-", /dev/stdout, /dev/stderr, /dev/fd/N or /proc/self/fd/N stands for:
// such an output is written to the stream as it stands, never opened anew (which would truncate
// a file the shell appends to, or replace it).
std::optional<int> streamDescriptor(const QString &path)
{
    if (path == QLatin1String("-") || path == QLatin1String("/dev/stdout"))
        return 1;
    if (path == QLatin1String("/dev/stderr"))
        return 2;
    static const QRegularExpression descriptor(
        QStringLiteral("^/(?:dev|proc/self)/fd/(\\d{1,9})$"));
    if (const auto match = descriptor.match(path); match.hasMatch())
        return match.captured(1).toInt();
    return std::nullopt;
}

} // namespace

std::optional<struct stat> fileStatus(const QString &path)
{
    struct stat status
    {
    };
    if (const auto fd = streamDescriptor(path)) {
        if (fstat(*fd, &status) != 0)
            return std::nullopt;
        return status;
    }
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
}

OutputFile::OutputFile(const QString &path)
{
    if (path.isEmpty())
        throw OstrelError(QStringLiteral("No output file was given."));
    if (const auto fd = streamDescriptor(path)) {
        m_shownName = path;
        auto file = std::make_unique<QFile>();
        if (fcntl(*fd, F_GETFD) == -1 ||
            !file->open(*fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                        QFileDevice::DontCloseHandle))
            throw OstrelError(
                QStringLiteral("Cannot write \"%1\": the stream is not open.").arg(path));
        m_directFile = std::move(file);
        return;
    }
    const QFileInfo info(path);
    const QString shown = shownPath(path);
    m_shownName = shown;
    if (info.isDir())
        throw OstrelError(QStringLiteral("Cannot create \"%1\": it is a folder.").arg(shown));
    if (info.exists() && !info.isFile()) {
        // A device or pipe cannot be replaced: write straight to it.
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw OstrelError(
                QStringLiteral("Cannot create \"%1\": %2").arg(shown, file->errorString()));
        m_directFile = std::move(file);
        return;
    }
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    if (!QFileInfo(info.absolutePath()).isDir())
        throw OstrelError(QStringLiteral("Cannot create \"%1\": the folder \"%2\" does not exist.")
                              .arg(shown, folder));
    if (info.exists()) {
        // A file that cannot be opened for writing is not replaced either.
        QFile existing(path);
        if (!existing.open(QIODevice::WriteOnly | QIODevice::Append))
            throw OstrelError(
                QStringLiteral("Cannot write \"%1\": %2").arg(shown, existing.errorString()));
    }
    auto file = std::make_unique<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw OstrelError(QStringLiteral("Cannot write \"%1\": the folder \"%2\" takes no new "
                                         "files (%3).")
                              .arg(shown, folder, file->errorString()));
    m_saveFile = std::move(file);
}

OutputFile::~OutputFile()
{
    // An uncommitted save file removes its temporary file.
    if (m_saveFile)
        m_saveFile->cancelWriting();
}

QFileDevice *OutputFile::device() const
{
    if (m_saveFile)
        return m_saveFile.get();
    return m_directFile.get();
}

QString OutputFile::failure() const
{
    return QStringLiteral("Cannot write \"%1\": %2").arg(m_shownName, device()->errorString());
}

void OutputFile::write(const char *data, qint64 size)
{
    if (!m_error.isEmpty())
        return;
    QFileDevice *file = device();
    // A nearly full disk takes part of a write; the next attempt then tells why.
    for (qint64 done = 0; done < size;) {
        const qint64 written = file->write(data + done, size - done);
        if (written <= 0) {
            m_error = failure();
            return;
        }
        done += written;
    }
}

bool OutputFile::commit()
{
    if (!m_error.isEmpty())
        return false;
    const bool closed = m_saveFile ? m_saveFile->commit() : m_directFile->flush();
    if (!closed)
        m_error = failure();
    return closed;
}
