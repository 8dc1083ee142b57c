#pragma once

#include <QThread>
#include <atomic>
#include <memory>

class BandQueue;
class ConversionRun;

// A thread of a conversion run. Whatever goes wrong in it stops the whole run with a message
// (the run then fails instead of writing a file with copper missing); its end is counted by
// the run on the run's own thread, which then deletes it.
class RunWorker : public QThread
{
    Q_OBJECT

public:
    RunWorker(std::shared_ptr<BandQueue> queue, ConversionRun *run);
    ~RunWorker() override;

    // Starts the thread; false when the system could not create it.
    bool begin();
    // Waits until the thread has ended; everything it did is then visible to the caller.
    void waitForEnd();

protected:
    virtual void work() = 0;
    BandQueue &queue() const { return *m_queue; }
    ConversionRun *conversionRun() const { return m_run; }

private:
    void run() final;

    std::shared_ptr<BandQueue> m_queue;
    ConversionRun *m_run;
    // Qt's thread end is invisible to thread checkers; this release/acquire pair is not.
    std::atomic<bool> m_ended{false};
};
