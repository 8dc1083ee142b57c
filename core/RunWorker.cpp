#include "RunWorker.h"

#include "BandQueue.h"
#include "BlockingCall.h"
#include "ConversionRun.h"
#include "OstrelError.h"

namespace {

// What the user is told when a thread of the run meets this error.
QString failureMessage(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HandOverDropped &) {
        return {}; // the run was stopped from its own thread; nothing failed
    } catch (const OstrelError &failure) {
        return failure.message();
    } catch (const std::bad_alloc &) {
        return QStringLiteral("Out of memory while converting.");
    } catch (const std::exception &failure) {
        return QStringLiteral("Conversion failed: %1").arg(QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        return QStringLiteral("Conversion failed for an unknown reason.");
    }
}

} // namespace

RunWorker::RunWorker(std::shared_ptr<BandQueue> queue, ConversionRun *run)
    : m_queue(std::move(queue)), m_run(run)
{
    connect(this, &QThread::finished, run, [run, self = this] { run->WorkerDone(self); });
}

RunWorker::~RunWorker()
{
    waitForEnd();
}

bool RunWorker::begin()
{
    start();
    // Qt leaves a thread it could not create neither running nor finished, and never tells.
    return isRunning() || isFinished();
}

void RunWorker::waitForEnd()
{
    wait();
    m_ended.load(std::memory_order_acquire);
}

void RunWorker::run()
{
    try {
        work();
    } catch (...) {
        QString message;
        try {
            message = failureMessage(std::current_exception());
        } catch (...) {
            message = QStringLiteral("Out of memory while converting.");
        }
        m_queue->stop(message);
    }
    m_ended.store(true, std::memory_order_release);
}
