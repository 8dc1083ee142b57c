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
        m_thread = std::thread([this] { run(); });
    } catch (...) {
        return false; // no memory for the thread's state, or the system refused the thread
    }
    return true;
}

void RunWorker::waitForEnd()
{
    if (m_thread.joinable())
        m_thread.join();
}

void RunWorker::run() noexcept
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
