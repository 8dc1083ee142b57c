#include "run/ConversionRun.h"

#include "ErrorMessage.h"
#include "OstrelError.h"
#include "colour/BackgroundSamples.h"
#include "colour/ColourMatcher.h"
#include "formats/PcbFormat.h"
#include "run/BandQueue.h"
#include "run/BandScanner.h"
#include "run/BlockingCall.h"
#include "run/OutputFile.h"
#include "run/ShapeStep.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

namespace {

// Rows a scanner takes at a time, and how many bands may wait for the shape step.
constexpr std::int32_t bandRows = 64;
constexpr int bandsAheadPerScanner = 2;

} // namespace

ConversionRun::ConversionRun(QObject *parent) : QObject(parent)
{
    m_endWatch.setInterval(2);
    connect(&m_endWatch, &QTimer::timeout, this, &ConversionRun::collectEndedWorkers);
}

ConversionRun::~ConversionRun()
{
    abort();
}

bool ConversionRun::start(const RunRequest &request)
{
    if (isRunning())
        throw OstrelError(QStringLiteral("A conversion is already running."));
    if (request.colours.isEmpty())
        return false;
    const OutputFormat &format = request.format ? *request.format : pcbFormat();
    const ShapeKind shapes = request.shapes.value_or(format.shapes.first());
    format.checkHolds(shapes);
    checkResolution(request.xres, u"X");
    checkResolution(request.yres, u"Y");
    if (shapes == ShapeKind::Objects)
        objectResolution(request.xres, request.yres);
    if (shapes == ShapeKind::Objects && (request.layerIndex < 0 || request.layerIndex > 5))
        throw OstrelError(QStringLiteral("Tracks, pads and vias are copper: choose a copper "
                                         "layer (1 to 6) for objects."));
    checkTrackWidth(request.width);
    checkOutputKeepsPicture(request.outputPath, request.picturePath);
    QImage picture = request.picture;
    if (picture.isNull())
        throw OstrelError(QStringLiteral("There is no picture to convert."));
    if (picture.format() != QImage::Format_BGR888)
        picture.convertTo(QImage::Format_BGR888);
    if (picture.isNull())
        throw std::bad_alloc(); // the conversion found no memory for its copy
    OutputSettings settings;
    settings.xres = request.xres;
    settings.yres = request.yres;
    settings.pictureWidth = picture.width();
    settings.pictureHeight = picture.height();
    settings.widthText = request.width.toStdString();
    settings.layer = request.layerIndex + 1;
    settings.smoothOutlines = request.smoothOutlines;
    settings.lineIdBefore = m_id;

    try {
        m_writer = format.createWriter(settings); // may refuse the settings: before any file
        m_file = std::make_unique<OutputFile>(request.outputPath);
        std::string header;
        m_writer->header(header);
        m_file->write(header);
        if (!m_file->error().isEmpty())
            throw OstrelError(m_file->error());
    } catch (...) {
        discardFile();
        throw;
    }

    m_progressMaximum = picture.height();
    m_progressPosition = 0;
    m_shapeCount = 0;
    m_shapeKind = shapes;
    emit progressRangeChanged(m_progressMaximum);
    emit progressChanged(0);
    RunRequest started = request;
    started.picture = picture;
    started.shapes = shapes;
    started.format = &format;
    startWorkers(started, settings);
    return true;
}

void ConversionRun::startWorkers(const RunRequest &request, const OutputSettings &settings)
{
    const QImage &picture = request.picture;
    m_doneCount = 0;
    m_workerCount = 0;
    try {
        const int bands = (picture.height() + bandRows - 1) / bandRows;
        const int scanners = std::clamp(QThread::idealThreadCount(), 1, bands);
        m_queue = std::make_shared<BandQueue>(picture.height(), bandRows,
                                              scanners * bandsAheadPerScanner);
        const auto matcher =
            std::make_shared<const ColourMatcher>(request.colours, request.background);
        // Shared by the scanners: each sample row is read once in the run.
        const auto backgroundSamples = matcher->hasBackground()
                                           ? std::make_shared<BackgroundSamples>(picture, *matcher)
                                           : nullptr;
        ShapeStep::Plan plan;
        plan.shapes = *request.shapes;
        plan.pictureWidth = picture.width();
        plan.dotsPerInch = settings.xres;
        plan.restAsPolygons = request.format->holds(ShapeKind::Polygons);
        plan.despecklePixels = request.despecklePixels;
        m_workers.reserve(scanners + 1);
        m_workers.append(new ShapeStep(plan, m_writer.get(), m_queue, *this));
        for (int k = 0; k < scanners; ++k)
            m_workers.append(new BandScanner(picture, matcher, request.despecklePixels,
                                             backgroundSamples, m_queue, *this));
        for (RunWorker *worker : std::as_const(m_workers)) {
            if (!worker->begin())
                throw OstrelError(QStringLiteral("Cannot start the conversion: the system could "
                                                 "not create a thread (too little memory, or too "
                                                 "many threads)."));
            ++m_workerCount;
        }
        m_endWatch.start();
    } catch (...) {
        stopWorkers();
        discardFile();
        throw;
    }
}

void ConversionRun::handOver(std::int32_t rows, const std::string &records, std::int32_t lastLineId,
                             std::int64_t shapes)
{
    callOnOwnerThread(this, [&] { take(rows, records, lastLineId, shapes); });
}

void ConversionRun::take(std::int32_t rows, const std::string &records, std::int32_t lastLineId,
                         std::int64_t shapes)
{
    if (!m_queue || m_queue->stopped())
        throw HandOverDropped();
    if (rows > 0) {
        m_progressPosition = std::min(m_progressPosition + rows, m_progressMaximum);
        emit progressChanged(m_progressPosition);
    }
    if (records.empty())
        return;
    m_id = lastLineId;
    m_shapeCount += shapes;
    m_file->write(records);
    if (!m_file->error().isEmpty())
        throw OstrelError(m_file->error());
}

void ConversionRun::workerEnded(const QString &failure)
{
    // The queue lives until every worker has ended; a failure ends the others soon too.
    if (!failure.isEmpty())
        m_queue->stop(failure);
}

void ConversionRun::collectEndedWorkers()
{
    const QList<RunWorker *> workers = m_workers;
    for (RunWorker *worker : workers)
        if (worker->hasEnded())
            workerFinished(worker);
}

void ConversionRun::workerFinished(RunWorker *worker)
{
    // While the run is being stopped, stopWorkers() collects the threads itself.
    if (m_stopping || !m_workers.removeOne(worker))
        return;
    worker->waitForEnd(); // it has left its work; this only waits for the thread to wind up
    delete worker;
    if (++m_doneCount < m_workerCount)
        return;
    finish();
}

void ConversionRun::finish()
{
    m_endWatch.stop();
    QString error = finishFile();
    discardFile();
    m_doneCount = 0;
    m_workerCount = 0;
    emit completed(error);
}

QString ConversionRun::finishFile()
{
    try {
        if (const QString failure = m_queue->failure(); !failure.isEmpty())
            return failure;
        std::string trailer;
        m_writer->trailer(trailer);
        m_file->write(trailer);
        if (!m_file->commit())
            return m_file->error();
        return {};
    } catch (...) {
        return errorMessage(std::current_exception());
    }
}

void ConversionRun::discardFile()
{
    m_file.reset(); // an uncommitted file is removed
    m_writer.reset();
    m_queue.reset();
}

void ConversionRun::stopWorkers()
{
    if (m_queue)
        m_queue->stop();
    m_stopping = true;
    m_endWatch.stop();
    // Threads may be blocked in a hand-over to this thread: serve them (the hand-overs fail
    // once the queue has stopped) until every started thread has ended.
    while (std::any_of(m_workers.cbegin(), m_workers.cend(),
                       [](const RunWorker *worker) { return worker->isRunning(); })) {
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        QThread::usleep(200);
    }
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    for (RunWorker *worker : std::as_const(m_workers)) {
        worker->waitForEnd();
        delete worker;
    }
    m_workers.clear();
    m_stopping = false;
    m_doneCount = 0;
    m_workerCount = 0;
}

void ConversionRun::abort()
{
    if (!isRunning())
        return;
    stopWorkers();
    discardFile();
}
