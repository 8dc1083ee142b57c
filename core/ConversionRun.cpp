/*
 * Runs one conversion from a request to a finished output file. start() checks the request, opens
 * the output, writes the header and starts several scanners and one shape step around a shared
 * BandQueue. StepProgress(), WriteRecord() and WorkerDone() take what the workers hand over, and
 * the last worker to end triggers finish(), which writes the trailer, commits the file and emits
 * completed(). Giving up with workers in place means stopWorkers() first and discardFile() second,
 * because the workers use the writer that discardFile() releases.
 */
#include "ConversionRun.h"

#include "BandQueue.h"
#include "BlockingCall.h"
#include "ColourMatcher.h"
#include "OstrelError.h"
#include "ShapeStep.h"
#include "TOSRT.h"
#include "formats/PcbFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Rows a scanner takes at a time, and how many bands may wait for the shape step.
constexpr std::int32_t bandRows = 64;
constexpr int bandsAheadPerScanner = 2;

// Spaces around the number are allowed, but toInt() refuses fractions, trailing text and values
// beyond 32 bits, so " 300 " passes and "300.5" does not. The axis name serves only the error
// text.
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
    // At most nine digits, so that toInt() cannot overflow; "/dev/fd/3" gives 3.
    static const QRegularExpression descriptor(
        QStringLiteral("^/(?:dev|proc/self)/fd/(\\d{1,9})$"));
    if (const auto match = descriptor.match(path); match.hasMatch())
        return match.captured(1).toInt();
    return std::nullopt;
}

// Asks the open descriptor for stream names, so a redirected stdout is seen as the file behind it.
// Returns nothing for a path that does not exist or cannot be examined.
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

// Compares numbers rather than texts: "300" and " 300" agree, "300" and "600" throw.
qint32 ConversionRun::objectResolution(const QString &xres, const QString &yres)
{
    const qint32 x = parseResolution(xres, QStringLiteral("X"));
    if (parseResolution(yres, QStringLiteral("Y")) != x)
        throw OstrelError(QStringLiteral("Objects are recognised only in square pixels: give the "
                                         "same X and Y resolution."));
    return x;
}

void ConversionRun::checkWidth(const QString &width)
{
    // The text goes into every record as it stands: anything but digits could add records.
    const bool digits = std::all_of(width.cbegin(), width.cend(), [](QChar c) {
        // A plain range, since QChar::isDigit() would also accept the digits of other scripts.
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    if (!digits || width.size() > 9)
        throw OstrelError(QStringLiteral("The track width \"%1\" is not a whole number of mils "
                                         "(up to nine digits).")
                              .arg(width));
}

void ConversionRun::checkOutputKeepsPicture(const QString &output, const QString &picture)
{
    if (picture.isEmpty())
        return;
    // Device and inode identify the file itself, so links and other spellings of the path are
    // caught as well. An output that does not exist yet has no status and passes.
    const auto out = fileStatus(output);
    const auto in = fileStatus(picture);
    if (out && in && out->st_dev == in->st_dev && out->st_ino == in->st_ino)
        throw OstrelError(QStringLiteral("The output \"%1\" is the picture \"%2\" itself: writing "
                                         "it would destroy the picture. Choose another output "
                                         "file.")
                              .arg(output, picture));
}

// Returns false for a request without colours and throws for other things it cannot accept. The
// checks come before openOutput(), so a refused request leaves an existing output as it was. Once
// it returns true the workers are running, and the caller's thread must serve its events.
bool ConversionRun::start(const RunRequest &request)
{
    if (isRunning())
        throw OstrelError(QStringLiteral("A conversion is already running."));
    if (request.colours.isEmpty())
        return false;
    const OutputFormat &format = request.format ? *request.format : pcbFormat();
    const ShapeKind shapes = request.shapes.value_or(format.shapes.first());
    format.checkHolds(shapes);
    m_restAsPolygons = format.holds(ShapeKind::Polygons);
    OutputSettings settings;
    settings.xres = parseResolution(request.xres, QStringLiteral("X"));
    settings.yres = parseResolution(request.yres, QStringLiteral("Y"));
    if (shapes == ShapeKind::Objects)
        objectResolution(request.xres, request.yres);
    // The index counts from zero, so 0 to 5 are layers 1 to 6.
    if (shapes == ShapeKind::Objects && (request.layerIndex < 0 || request.layerIndex > 5))
        throw OstrelError(QStringLiteral("Tracks, pads and vias are copper: choose a copper "
                                         "layer (1 to 6) for objects."));
    m_dotsPerInch = settings.xres;
    checkWidth(request.width);
    checkOutputKeepsPicture(request.outputPath, request.picturePath);
    QImage picture = request.picture;
    if (picture.isNull())
        throw OstrelError(QStringLiteral("There is no picture to convert."));
    if (picture.format() != QImage::Format_BGR888)
        picture.convertTo(QImage::Format_BGR888);
    settings.pictureWidth = picture.width();
    settings.pictureHeight = picture.height();
    settings.widthText = request.width.toStdString();
    settings.layer = request.layerIndex + 1;
    // The writer counts on from the last number used, which WriteRecord() keeps up to date, so a
    // further run continues the numbering.
    settings.lineIdBefore = m_id;

    m_writer = format.createWriter(settings);
    m_format = &format;
    m_settings = settings; // may refuse the settings: before any file
    openOutput(request.outputPath);
    m_writeError.clear();
    std::string header;
    m_writer->header(header);
    write(header);
    if (!m_writeError.isEmpty()) {
        // Copied first, because discardFile() clears m_writeError.
        const QString error = m_writeError;
        discardFile();
        throw OstrelError(error);
    }

    m_progressMaximum = picture.height();
    m_progressPosition = 0;
    m_shapeCount = 0;
    m_shapeKind = shapes;
    emit progressRangeChanged(m_progressMaximum);
    emit progressChanged(0);
    RunRequest started = request;
    started.picture = picture;
    startWorkers(started, shapes);
    return true;
}

void ConversionRun::startWorkers(const RunRequest &request, ShapeKind shapes)
{
    const QImage &picture = request.picture;
    // Rounded up so that the last, shorter band counts: 1000 rows give 16 bands, the last with 40
    // rows.
    const int bands = (picture.height() + bandRows - 1) / bandRows;
    // More scanners than bands would find nothing to do: 100 rows make two bands and so at most
    // two scanners. A picture that is not null has at least one row, which keeps the upper bound
    // at 1 or more, as std::clamp needs.
    const int scanners = std::clamp(QThread::idealThreadCount(), 1, bands);
    m_queue =
        std::make_shared<BandQueue>(picture.height(), bandRows, scanners * bandsAheadPerScanner);
    m_DoneCount = 0;
    m_workerCount = 0;
    try {
        const auto matcher = std::make_shared<const ColourMatcher>(request.colours);
        std::optional<TOSRT::TrackRecords> trackRecords;
        if (shapes == ShapeKind::Tracks)
            trackRecords = TOSRT::TrackRecords{m_format, m_settings};
        ShapeStep::Plan plan;
        plan.shapes = shapes;
        plan.pictureWidth = picture.width();
        plan.dotsPerInch = m_dotsPerInch;
        plan.restAsPolygons = m_restAsPolygons;
        plan.despecklePixels = request.despecklePixels;
        // The shape step borrows the writer by raw pointer, so m_writer may be released only after
        // its thread has ended.
        m_workers.append(new ShapeStep(plan, m_writer.get(), m_queue, this));
        for (int k = 0; k < scanners; ++k)
            m_workers.append(new TOSRT(picture, matcher, trackRecords, m_queue, this));
        for (RunWorker *worker : std::as_const(m_workers)) {
            if (!worker->begin())
                throw OstrelError(QStringLiteral("Cannot start the conversion: the system could "
                                                 "not create a thread (too little memory, or too "
                                                 "many threads)."));
            ++m_workerCount;
        }
    } catch (...) {
        // Threads already started must end before discardFile() takes the writer away.
        stopWorkers();
        discardFile();
        throw;
    }
}

// On success either m_directFile or m_saveFile is set, and output() and finish() tell the two
// kinds apart by that. Streams and devices are written in place, since there is nothing to
// replace; a regular file goes through a save file.
void ConversionRun::openOutput(const QString &path)
{
    if (path.isEmpty())
        throw OstrelError(QStringLiteral("No output file was given."));
    m_outputName = streamDescriptor(path) ? path : shownPath(path);
    if (const auto fd = streamDescriptor(path)) {
        auto file = std::make_unique<QFile>();
        // fcntl() fails for a descriptor that is not open. DontCloseHandle leaves the stream open
        // for the rest of the process when the file object goes.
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
    // The file appears under its name only when complete; an old one stays until then.
    auto file = std::make_unique<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw OstrelError(QStringLiteral("Cannot write \"%1\": the folder \"%2\" takes no new "
                                         "files (%3).")
                              .arg(shown, folder, file->errorString()));
    m_saveFile = std::move(file);
}

QFileDevice *ConversionRun::output() const
{
    if (m_saveFile)
        return m_saveFile.get();
    return m_directFile.get();
}

// Reads the error from the open file, so it has to be called before discardFile().
QString ConversionRun::writeFailure() const
{
    return QStringLiteral("Cannot write \"%1\": %2").arg(m_outputName, output()->errorString());
}

void ConversionRun::write(const char *data, qint64 size)
{
    if (!m_writeError.isEmpty())
        return;
    QFileDevice *file = output();
    // A nearly full disk takes part of a write; the next attempt then tells why.
    for (qint64 done = 0; done < size;) {
        // If 1000 of 4096 bytes are taken, the next turn offers the remaining 3096 from offset
        // 1000. Zero bytes count as failure too, or the loop could turn forever.
        const qint64 written = file->write(data + done, size - done);
        if (written <= 0) {
            m_writeError = writeFailure();
            return;
        }
        done += written;
    }
}

void ConversionRun::StepProgress(int rows)
{
    // Once the queue has stopped the run is being given up, and the exception tells the caller so.
    if (!m_queue || m_queue->stopped())
        throw HandOverDropped();
    m_progressPosition = std::min(m_progressPosition + rows, m_progressMaximum);
    emit progressChanged(m_progressPosition);
}

void ConversionRun::WriteRecord(const std::string &records, qint32 lastLineId, qint64 shapes)
{
    if (!m_queue || m_queue->stopped())
        throw HandOverDropped();
    m_id = lastLineId;
    m_shapeCount += shapes;
    write(records);
    if (!m_writeError.isEmpty())
        throw OstrelError(m_writeError);
}

void ConversionRun::WorkerDone(RunWorker *worker)
{
    // While the run is being stopped, stopWorkers() collects the threads itself.
    if (m_stopping || !m_workers.removeOne(worker))
        return;
    worker->waitForEnd(); // it has left its work; this only waits for the thread to wind up
    worker->deleteLater();
    // A thread that failed has stopped the queue, so the others end soon too.
    if (++m_DoneCount < m_workerCount)
        return;
    finish();
}

void ConversionRun::finish()
{
    // A failure kept by the queue takes precedence over a write error. With either, no trailer is
    // written and nothing is committed, so a save file leaves the old file in place.
    QString error = m_queue->failure();
    if (error.isEmpty() && m_writeError.isEmpty()) {
        std::string trailer;
        m_writer->trailer(trailer);
        write(trailer);
    }
    if (error.isEmpty())
        error = m_writeError;
    if (error.isEmpty()) {
        const bool closed = m_saveFile ? m_saveFile->commit() : m_directFile->flush();
        if (!closed)
            error = writeFailure();
    }
    // Must follow writeFailure(), which needs the file. After a successful commit the save file is
    // closed and cancelling it changes nothing, so both outcomes can end here.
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
    m_writer.reset();
    m_queue.reset();
    m_writeError.clear();
}

void ConversionRun::stopWorkers()
{
    if (m_queue)
        m_queue->stop();
    // WorkerDone() leaves the list alone while this is set; otherwise it would remove and schedule
    // for deletion workers that the loops below still go through.
    m_stopping = true;
    // Threads may be blocked in a hand-over to this thread: serve them (the hand-overs fail
    // once the queue has stopped) until every started thread has ended.
    while (std::any_of(m_workers.cbegin(), m_workers.cend(),
                       [](const RunWorker *worker) { return worker->isRunning(); })) {
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        QThread::usleep(200);
    }
    // Calls posted just before the last thread ended may still be waiting; they are served while
    // their workers exist.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    for (RunWorker *worker : std::as_const(m_workers)) {
        worker->waitForEnd();
        delete worker;
    }
    m_workers.clear();
    m_stopping = false;
    m_DoneCount = 0;
    m_workerCount = 0;
}

// Without a run this does nothing, which lets the destructor call it at any time. completed() is
// not emitted.
void ConversionRun::abort()
{
    if (!isRunning())
        return;
    stopWorkers();
    discardFile();
}
