#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <sys/stat.h>

class QFile;
class QFileDevice;
class QSaveFile;

// The file a run writes. A regular file appears under its name only when complete, so an old
// one stays until then; a stream ("-", /dev/stdout, /dev/fd/N) or device is written as it goes.
class OutputFile
{
public:
    // Throws OstrelError, creating nothing, when the path cannot be written.
    explicit OutputFile(const QString &path);
    ~OutputFile(); // discards what is not committed

    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Appends the bytes; after the first failure nothing more is written and error() says why.
    void write(const char *data, qint64 size);
    void write(const std::string &text) { write(text.data(), qint64(text.size())); }
    const QString &error() const { return m_error; }

    // Puts the complete file in place; false (and error() says why) when that fails.
    bool commit();

private:
    QFileDevice *device() const;
    QString failure() const;

    std::unique_ptr<QSaveFile> m_saveFile; // a new file or a regular one, replaced at the end
    std::unique_ptr<QFile> m_directFile;   // a stream or device, written as it goes
    QString m_shownName;                   // as messages name it
    QString m_error;
};

// The status of the file a path names, streams ("-", /dev/fd/N) included; nullopt when there is
// none.
std::optional<struct stat> fileStatus(const QString &path);
