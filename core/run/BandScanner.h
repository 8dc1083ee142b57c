#pragma once

#include "run/RunWorker.h"

#include <QImage>
#include <memory>

class BackgroundSamples;
class ColourMatcher;

// A scanner of a conversion run: takes bands of rows from the run's queue, finds in each row
// the runs of every list item by the matching rule, and puts the runs back for the shape step.
// The picture is its own copy, so the window may change its picture meanwhile.
class BandScanner final : public RunWorker
{
public:
    // despecklePixels, backgroundSamples: see RowMatcher.
    BandScanner(const QImage &picture, std::shared_ptr<const ColourMatcher> matcher,
                std::int64_t despecklePixels, std::shared_ptr<BackgroundSamples> backgroundSamples,
                std::shared_ptr<BandQueue> queue, RunHandOver &handOver);

protected:
    void work() override;

private:
    QImage m_picture;
    std::shared_ptr<const ColourMatcher> m_matcher;
    std::shared_ptr<BackgroundSamples> m_backgroundSamples; // goes before the matcher
    std::int64_t m_despecklePixels;
};
