#include "ObjectRecognition.h"

#include "BackgroundPriority.h"
#include "ObjectIndex.h"
#include "colour/ColourMatcher.h"
#include "colour/PictureCopper.h"
#include "objects/ArcGeometry.h"
#include "objects/BoardObjects.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <malloc.h>
#include <new>

namespace {

// Changes this close together are recognised once: a slider drag, typing a resolution.
constexpr int pauseMs = 300;

} // namespace

// One recognition. The mutex hands its inputs to the worker and its result back.
struct ObjectRecognition::Job
{
    std::atomic<bool> cancelled = false;
    std::mutex mutex;
    const QImage *picture = nullptr;
    CopperPicks picks;
    int dotsPerInch = 0;
    std::shared_ptr<const ObjectIndex> found;
    bool failed = false;
};

ObjectRecognition::ObjectRecognition(QObject *parent) : QObject(parent)
{
    m_worker.setMaxThreadCount(1); // one at a time: a new one waits for the cancelled one to stop
    m_pause.setSingleShot(true);
    m_pause.setInterval(pauseMs);
    connect(&m_pause, &QTimer::timeout, this, &ObjectRecognition::start);
}

ObjectRecognition::~ObjectRecognition()
{
    cancel();
    m_worker.waitForDone();
}

void ObjectRecognition::pictureAboutToChange()
{
    cancel();
    {
        const std::lock_guard waitForReader(m_pictureReading);
    }
    m_pictureChanging = true;
    m_pause.stop();
    if (m_objects) {
        m_objects.reset();
        emit changed();
    }
}

void ObjectRecognition::pictureChanged()
{
    m_pictureChanging = false;
    inputsChanged();
}

void ObjectRecognition::setPicks(const CopperPicks &picks)
{
    if (picks == m_picks)
        return;
    m_picks = picks;
    inputsChanged();
}

void ObjectRecognition::setDotsPerInch(int dotsPerInch)
{
    if (dotsPerInch == m_dotsPerInch)
        return;
    m_dotsPerInch = dotsPerInch;
    inputsChanged();
}

void ObjectRecognition::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (!active && m_job) {
        cancel(); // no work for what is not shown; it starts again when shown
        m_stale = true;
    }
    if (active && m_stale)
        start();
    emit changed();
}

ObjectRecognition::State ObjectRecognition::state() const
{
    if (!m_active)
        return State::Inactive;
    if (m_dotsPerInch <= 0)
        return State::NoResolution;
    if (m_stale || m_job)
        return State::Working;
    return m_failed ? State::Failed : State::Done;
}

void ObjectRecognition::inputsChanged()
{
    m_stale = true;
    cancel();
    if (m_active)
        m_pause.start();
    emit changed();
}

void ObjectRecognition::cancel()
{
    if (m_job) {
        m_job->cancelled = true;
        m_job.reset();
    }
}

void ObjectRecognition::start()
{
    m_pause.stop();
    if (!m_active || !m_stale || m_pictureChanging)
        return;
    m_stale = false;
    m_failed = false;
    cancel();
    if (!m_picture || m_picture->isNull() || m_dotsPerInch <= 0) {
        m_objects.reset();
        emit changed();
        return;
    }
    const auto job = std::make_shared<Job>();
    {
        const std::lock_guard lock(job->mutex);
        job->picture = m_picture;
        job->picks = m_picks;
        job->dotsPerInch = m_dotsPerInch;
    }
    m_job = job;
    m_worker.start([this, job] {
        giveWayToWindow();
        recognise(*job);
        QMetaObject::invokeMethod(
            this, [this, job] { finished(job); }, Qt::QueuedConnection);
    });
    emit changed();
}

void ObjectRecognition::recognise(Job &job) const
{
    const std::unique_lock lock(job.mutex);
    if (job.cancelled)
        return;
    const auto stopped = [&job] { return job.cancelled.load(std::memory_order_relaxed); };
    try {
        const ColourMatcher matcher(job.picks.colours, job.picks.background);
        std::optional<CopperRows> copper;
        QSize size;
        {
            const std::lock_guard reading(m_pictureReading);
            if (stopped())
                return;
            size = job.picture->size();
            copper = copperOfPicture(*job.picture, matcher, stopped, job.picks.despecklePixels);
        }
        if (!copper)
            return;
        RecognitionSettings settings;
        settings.dotsPerInch = job.dotsPerInch;
        settings.threads = std::max(1, QThread::idealThreadCount());
        settings.cancelled = &job.cancelled;
        BoardObjects found = recogniseObjects(*copper, settings);
        copper.reset();
        found.rest = CopperRows(); // the view draws no rest
        straightenArcs(found, 0.25);
        if (!stopped())
            job.found = std::make_shared<const ObjectIndex>(std::move(found.tracks),
                                                            std::move(found.pads), size);
        found = BoardObjects();
        // The recognition's working memory, many times the objects', goes back to the system
        // instead of staying in the heap of its threads.
        malloc_trim(0);
    } catch (const std::bad_alloc &) {
        job.failed = true;
    }
}

void ObjectRecognition::finished(const std::shared_ptr<Job> &job)
{
    if (job != m_job)
        return; // cancelled: a later one follows the latest inputs
    m_job.reset();
    const std::lock_guard lock(job->mutex);
    m_failed = job->failed;
    m_objects = job->found;
    emit changed();
}
