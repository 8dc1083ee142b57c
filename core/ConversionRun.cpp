#include "ConversionRun.h"

#include "BlockingCall.h"
#include "OstrelError.h"
#include "TOSRT.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

namespace {

qint32 parseResolution(const QString &text, const QString &axis)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value <= 0)
        throw OstrelError(QStringLiteral("The %1 resolution \"%2\" is not a whole number of dots "
                                         "per inch from 1 to 2147483647.")
                              .arg(axis, text));
    return value;
}

} // namespace

ConversionRun::ConversionRun(QObject *parent) : QObject(parent) {}

ConversionRun::~ConversionRun()
{
    abort();
}

void ConversionRun::checkResolutions(const QString &xres, const QString &yres)
{
    parseResolution(xres, QStringLiteral("X"));
    parseResolution(yres, QStringLiteral("Y"));
}

bool ConversionRun::start(const RunRequest &request)
{
    if (isRunning())
        throw OstrelError(QStringLiteral("A conversion is already running."));
    if (request.colours.isEmpty())
        return false;
    const qint32 xres = parseResolution(request.xres, QStringLiteral("X"));
    const qint32 yres = parseResolution(request.yres, QStringLiteral("Y"));
    QImage picture = request.picture;
    if (picture.isNull())
        throw OstrelError(QStringLiteral("There is no picture to convert."));
    if (picture.format() != QImage::Format_BGR888)
        picture.convertTo(QImage::Format_BGR888);

    openOutput(request.outputPath);
    m_format = request.format;
    m_writeError.clear();
    write(TrackFormat::header(m_format));
    if (!m_writeError.isEmpty()) {
        const QString error = m_writeError;
        discardFile();
        throw OstrelError(error);
    }

    const QByteArray mil = request.width.toLocal8Bit();
    const QByteArray cen = QByteArray::number(request.layerIndex + 1);
    m_DoneCount = 0;
    m_workerCount = int(request.colours.size());
    m_progressMaximum = qint64(picture.height()) * m_workerCount;
    m_progressPosition = 0;
    emit progressRangeChanged(m_progressMaximum);
    emit progressChanged(0);
    for (const TraceColour colour : request.colours)
        m_workers.append(new TOSRT(picture, colour, xres, yres, mil, cen, m_format, this));
    return true;
}

void ConversionRun::openOutput(const QString &path)
{
    const QFileInfo info(path);
    const QString shown = QDir::toNativeSeparators(info.absoluteFilePath());
    if (info.isDir())
        throw OstrelError(QStringLiteral("Cannot create \"%1\": it is a folder.").arg(shown));
    if (info.exists() && !info.isFile()) {
        // A device or pipe cannot be replaced: write straight to it.
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw OstrelError(QStringLiteral("Cannot create \"%1\": %2")
                                  .arg(shown, file->errorString()));
        m_directFile = std::move(file);
        return;
    }
    // The file appears under its name only when complete; an old one stays until then.
    auto file = std::make_unique<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw OstrelError(
            QStringLiteral("Cannot create \"%1\": %2").arg(shown, file->errorString()));
    m_saveFile = std::move(file);
}

QFileDevice *ConversionRun::output() const
{
    if (m_saveFile)
        return m_saveFile.get();
    return m_directFile.get();
}

QString ConversionRun::writeFailure() const
{
    const QFileDevice *file = output();
    return QStringLiteral("Cannot write \"%1\": %2")
        .arg(QDir::toNativeSeparators(QFileInfo(file->fileName()).absoluteFilePath()),
             file->errorString());
}

void ConversionRun::write(const char *data, qint64 size)
{
    if (!m_writeError.isEmpty())
        return;
    QFileDevice *file = output();
    // A nearly full disk takes part of a write; the next attempt then tells why.
    for (qint64 done = 0; done < size;) {
        const qint64 written = file->write(data + done, size - done);
        if (written <= 0) {
            m_writeError = writeFailure();
            return;
        }
        done += written;
    }
}

void ConversionRun::write(const QByteArray &bytes)
{
    write(bytes.constData(), bytes.size());
}

void ConversionRun::StepProgress(int rows)
{
    if (cancelled())
        throw HandOverDropped();
    m_progressPosition = std::min(m_progressPosition + rows, m_progressMaximum);
    emit progressChanged(m_progressPosition);
}

qint32 ConversionRun::NextLineId(qint32 count)
{
    if (cancelled())
        throw HandOverDropped();
    // Numbers wrap as 32-bit integers do; they are unique until then.
    const auto first = std::uint32_t(m_id) + 1u;
    m_id = qint32(std::uint32_t(m_id) + std::uint32_t(count));
    return qint32(first);
}

void ConversionRun::WriteRecord(const std::string &records)
{
    if (cancelled())
        throw HandOverDropped();
    write(records.data(), qint64(records.size()));
    if (!m_writeError.isEmpty())
        throw OstrelError(m_writeError);
}

void ConversionRun::WorkerDone(TOSRT *worker)
{
    if (!m_workers.removeOne(worker))
        return;
    worker->waitForEnd(); // it has left its scan; this only waits for the thread to wind up
    worker->deleteLater();
    if (cancelled())
        return;
    ++m_DoneCount;
    if (m_DoneCount < m_workerCount)
        return;
    finish();
}

void ConversionRun::finish()
{
    write(TrackFormat::trailer(m_format));
    if (m_writeError.isEmpty()) {
        const bool closed = m_saveFile ? m_saveFile->commit() : m_directFile->flush();
        if (!closed)
            m_writeError = writeFailure();
    }
    const QString error = m_writeError;
    discardFile();
    m_DoneCount = 0;
    m_workerCount = 0;
    emit completed(error);
}

void ConversionRun::discardFile()
{
    if (m_saveFile)
        m_saveFile->cancelWriting();
    m_saveFile.reset(); // an uncommitted save file removes its temporary file
    m_directFile.reset();
    m_writeError.clear();
}

void ConversionRun::abort()
{
    if (!isRunning())
        return;
    m_cancelled.store(true, std::memory_order_relaxed);
    // Workers may be blocked in a hand-over to this thread: serve them (the run refuses the
    // work) until every worker has ended and been counted.
    while (!m_workers.isEmpty()) {
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        if (!m_workers.isEmpty())
            QThread::usleep(200);
    }
    discardFile();
    m_DoneCount = 0;
    m_workerCount = 0;
    m_cancelled.store(false, std::memory_order_relaxed);
}
