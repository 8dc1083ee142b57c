#pragma once

#include "RunWorker.h"
#include "formats/OutputFormat.h"

#include <QImage>
#include <memory>
#include <optional>

class ColourMatcher;
struct BandRuns;

// A scanner of a conversion run: takes bands of rows from the run's queue, finds in each row
// the runs of every list item by the matching rule, and puts the runs back for the shape step.
// Everything it reads is its own copy, so the window may change its picture meanwhile.
class TOSRT final : public RunWorker
{
    Q_OBJECT

public:
    // When the run writes tracks, scanners make them into records too, each band with its own
    // writer, numbered on from the tracks of the bands before it.
    struct TrackRecords
    {
        const OutputFormat *format = nullptr;
        OutputSettings settings;
    };

    TOSRT(const QImage &wMask, std::shared_ptr<const ColourMatcher> matcher,
          std::optional<TrackRecords> records, std::shared_ptr<BandQueue> queue,
          ConversionRun *run);

protected:
    void work() override; // Execute

private:
    // False when the run stopped before the band's numbers were known.
    bool writeTracks(int band, BandRuns &found);

    QImage bMask;
    std::shared_ptr<const ColourMatcher> bColors;
    std::optional<TrackRecords> brecords;
};
