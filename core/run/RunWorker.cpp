#include "run/RunWorker.h"

#include "ErrorMessage.h"
#include "run/BandQueue.h"
#include "run/BlockingCall.h"
#include "run/RunHandOver.h"

RunWorker::RunWorker(std::shared_ptr<BandQueue> queue, RunHandOver &handOver)
    : m_queue(std::move(queue)), m_handOver(handOver)
{
}

RunWorker::~RunWorker()
{
    waitForEnd();
}

bool RunWorker::begin()
{
    try {
        start();
    } catch (...) {
        return false; // the thread's own allocations failed before it could be created
    }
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
    QString failure;
    try {
        work();
    } catch (const HandOverDropped &) {
        // The run stopped it: nothing failed.
    } catch (...) {
        failure = errorMessage(std::current_exception());
    }
    m_handOver.workerEnded(failure);
    m_ended.store(true, std::memory_order_release);
}
