#pragma once

#include <QString>
#include <cstdint>
#include <string>

// What the workers of a run hand back to it. The run implements it and hands it down; workers
// never see the run itself. Both calls come on a worker's own thread.
class RunHandOver
{
public:
    // Rows finished since the last hand-over, and the records that go to the file next, in file
    // order, with the number of their last record and the shapes they hold. Returns once the run
    // has taken them; throws HandOverDropped when the run has stopped, OstrelError when the file
    // cannot take them.
    virtual void handOver(std::int32_t rows, const std::string &records, std::int32_t lastLineId,
                          std::int64_t shapes) = 0;
    // The worker has left its work, with the message for the user when it failed; a failure
    // stops the whole run.
    virtual void workerEnded(const QString &failure) = 0;

protected:
    ~RunHandOver() = default;
};
