#pragma once

#include <atomic>
#include <memory>
#include <thread>

class BandQueue;
class RunHandOver;

// A thread of a conversion run. Whatever goes wrong in it is handed to the run as a message,
// and stops the whole run (which then fails instead of writing a file with copper missing).
// A plain thread, not a QThread: Qt sets up and winds down its threads with allocations it
// cannot report, which end the process when memory runs out.
class RunWorker
{
public:
    RunWorker(std::shared_ptr<BandQueue> queue, RunHandOver &handOver);
    virtual ~RunWorker();
    RunWorker(const RunWorker &) = delete;
    RunWorker &operator=(const RunWorker &) = delete;

    // Starts the thread; false when the system could not create it.
    bool begin();
    // Started and not yet ended. Call it on the thread that began it.
    bool isRunning() const { return m_thread.joinable() && !hasEnded(); }
    // Has left its work; everything it did is then visible to the caller.
    bool hasEnded() const { return m_ended.load(std::memory_order_acquire); }
    // Waits until the thread has ended and wound up.
    void waitForEnd();

protected:
    virtual void work() = 0;
    BandQueue &queue() const { return *m_queue; }
    RunHandOver &runHandOver() const { return m_handOver; }

private:
    void run() noexcept;

    std::shared_ptr<BandQueue> m_queue;
    RunHandOver &m_handOver;
    std::atomic<bool> m_ended{false};
    std::thread m_thread;
};
