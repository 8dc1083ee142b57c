#pragma once

#include <QThread>
#include <atomic>
#include <memory>

class BandQueue;
class RunHandOver;

// A thread of a conversion run. Whatever goes wrong in it is handed to the run as a message,
// and stops the whole run (which then fails instead of writing a file with copper missing).
// The run that made it watches it end and deletes it.
class RunWorker : public QThread
{
    Q_OBJECT

public:
    RunWorker(std::shared_ptr<BandQueue> queue, RunHandOver &handOver);
    ~RunWorker() override;

    // Starts the thread; false when the system could not create it.
    bool begin();
    // Waits until the thread has ended; everything it did is then visible to the caller.
    void waitForEnd();

protected:
    virtual void work() = 0;
    BandQueue &queue() const { return *m_queue; }
    RunHandOver &runHandOver() const { return m_handOver; }

private:
    void run() final;

    std::shared_ptr<BandQueue> m_queue;
    RunHandOver &m_handOver;
    // Qt's thread end is invisible to thread checkers; this release/acquire pair is not.
    std::atomic<bool> m_ended{false};
};
