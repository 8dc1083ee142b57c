#pragma once

#include "shapes/Shapes.h"

#include <QString>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

// The runs the scanners found in one band of rows: every run of one list item, row by row
// from the top, left to right within a row.
struct BandRuns
{
    std::int32_t firstRow = 0;
    std::int32_t rowCount = 0;
    std::vector<TrackShape> runs;
    std::vector<std::size_t> rowStart; // runs of row firstRow + i: [rowStart[i], rowStart[i + 1])
};

// Hands the bands of a run's picture from the scanners, which take them in order and finish
// them in any order, to the shape step, which takes their runs in order. Scanners wait when
// they are too far ahead, so only a few bands are ever held. The first failure stops it all.
class BandQueue
{
public:
    BandQueue(std::int32_t rowCount, std::int32_t bandRows, int maxAhead);

    std::int32_t rowCount() const { return m_rowCount; }
    // The rows [first, end) of a band.
    std::pair<std::int32_t, std::int32_t> rowsOf(int band) const;

    // Scanners: the next band to scan, or nullopt when none is left or the run has stopped.
    std::optional<int> take();
    void put(int band, BandRuns runs);

    // The shape step: the next band's runs in order, or nullopt after the last band or when
    // the run has stopped.
    std::optional<BandRuns> next();

    // Ends the run early: every wait returns. With a message, the run has failed; the first
    // message is kept.
    void stop(const QString &failure = QString());
    bool stopped() const;
    QString failure() const;

private:
    const std::int32_t m_rowCount;
    const std::int32_t m_bandRows;
    const int m_bandCount;
    const int m_maxAhead;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_nextToTake = 0;
    int m_nextToGive = 0;
    std::map<int, BandRuns> m_done;
    bool m_stopped = false;
    QString m_failure;
};
