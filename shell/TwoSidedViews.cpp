#include "TwoSidedViews.h"

#include "BackgroundPriority.h"
#include "ErrorMessage.h"
#include "sides/AlignedPictures.h"
#include "sides/CopperWarp.h"
#include "sides/TwoSidedFiles.h"

#include <QThread>
#include <atomic>
#include <malloc.h>

namespace {

// Changes this close together are worked out once: a slider drag, typing a resolution.
constexpr int sidesPauseMs = 300;

bool completeSides(const TwoSidedViews::Inputs &inputs)
{
    return !inputs.top.isNull() && !inputs.bottom.isNull() && !inputs.topColours.isEmpty() &&
           inputs.topDotsPerInch > 0 && inputs.bottomDotsPerInch > 0;
}

} // namespace

struct TwoSidedViews::Job
{
    std::atomic<bool> cancelled = false;
    Inputs inputs;
    Picture wanted = Picture::None;
    std::shared_ptr<const TwoSidedBoard> board; // made already: only the picture is wanted
    std::shared_ptr<const Views> made;          // set by the worker, read once it has finished
    QString failure;
};

TwoSidedViews::TwoSidedViews(QObject *parent) : QObject(parent)
{
    m_worker.setMaxThreadCount(1);
    m_pause.setSingleShot(true);
    m_pause.setInterval(sidesPauseMs);
    connect(&m_pause, &QTimer::timeout, this, &TwoSidedViews::start);
}

TwoSidedViews::~TwoSidedViews()
{
    cancel();
    m_worker.waitForDone();
}

bool TwoSidedViews::setInputs(const Inputs &inputs)
{
    if (inputs == m_inputs)
        return false;
    const bool otherPictures = inputs.top.cacheKey() != m_inputs.top.cacheKey() ||
                               inputs.bottom.cacheKey() != m_inputs.bottom.cacheKey();
    m_inputs = inputs;
    cancel();
    m_stale = completeSides(inputs);
    m_failure.clear();
    if (otherPictures || !m_stale)
        m_views.reset();
    if (m_stale)
        m_pause.start();
    else
        m_pause.stop();
    emit changed();
    return true;
}

void TwoSidedViews::setWantedPicture(Picture wanted)
{
    if (wanted == m_wanted)
        return;
    m_wanted = wanted;
    if (m_stale || (m_job && !m_job->board))
        return; // the board under way makes the picture wanted then
    cancel();
    if (m_views && m_views->kind != Picture::None) {
        auto views = std::make_shared<Views>();
        views->board = m_views->board;
        m_views = std::move(views);
        emit changed();
    }
    startPicture();
}

void TwoSidedViews::startPicture()
{
    if (!m_views || m_wanted == Picture::None || m_views->kind == m_wanted)
        return;
    const auto job = std::make_shared<Job>();
    job->inputs = m_inputs;
    job->wanted = m_wanted;
    job->board = m_views->board;
    m_job = job;
    m_worker.start([this, job] {
        giveWayToWindow();
        work(*job);
        QMetaObject::invokeMethod(
            this, [this, job] { finished(job); }, Qt::QueuedConnection);
    });
}

TwoSidedViews::State TwoSidedViews::state() const
{
    if (m_stale || (m_job && !m_job->board))
        return State::Working;
    if (!m_failure.isEmpty())
        return State::Failed;
    return m_views ? State::Aligned : State::Incomplete;
}

void TwoSidedViews::cancel()
{
    if (m_job) {
        m_job->cancelled = true;
        m_job.reset();
    }
}

void TwoSidedViews::start()
{
    if (!m_stale)
        return;
    m_stale = false;
    const auto job = std::make_shared<Job>();
    job->inputs = m_inputs;
    job->wanted = m_wanted;
    m_job = job;
    m_worker.start([this, job] {
        giveWayToWindow();
        work(*job);
        QMetaObject::invokeMethod(
            this, [this, job] { finished(job); }, Qt::QueuedConnection);
    });
}

void TwoSidedViews::work(Job &job)
{
    const Inputs &in = job.inputs;
    try {
        auto views = std::make_shared<Views>();
        views->board = job.board;
        if (!views->board) {
            auto board = std::make_shared<TwoSidedBoard>(buildBoardOfSides(in, job.cancelled));
            board->top.rest = CopperRows(); // the views draw no rest; the areas keep the copper
            board->bottom.rest = CopperRows();
            views->board = std::move(board);
        }
        if (job.cancelled)
            return;
        const TwoSidedBoard &board = *views->board;
        views->kind = job.wanted;
        if (job.wanted == Picture::AlignedBottom)
            views->picture = alignedBottomPicture(in.bottom, board.transform, in.top.size());
        else if (job.wanted == Picture::SeeThrough)
            views->picture = seeThroughPicture(
                in.top, in.bottom, board.transform, board.topAreas.copper(),
                warpCopper(board.bottomAreas.copper(), board.transform, board.width, board.height));
        job.made = std::move(views);
    } catch (...) {
        job.failure = errorMessage(std::current_exception());
    }
    malloc_trim(0); // the recognition's working memory goes back to the system
}

void TwoSidedViews::finished(const std::shared_ptr<Job> &job)
{
    if (job != m_job)
        return; // cancelled: a later one follows the latest inputs
    m_job.reset();
    if (job->board && !job->made)
        return; // no picture: the board stays shown without one
    m_failure = job->failure;
    if (job->made || !m_failure.isEmpty())
        m_views = job->made;
    emit changed();
    startPicture(); // the window wants another one by now
}
