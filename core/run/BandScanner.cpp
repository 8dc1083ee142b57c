#include "run/BandScanner.h"

#include "colour/RowMatcher.h"
#include "run/BandQueue.h"

BandScanner::BandScanner(const QImage &picture, std::shared_ptr<const ColourMatcher> matcher,
                         std::int64_t despecklePixels,
                         std::shared_ptr<BackgroundSamples> backgroundSamples,
                         std::shared_ptr<BandQueue> queue, RunHandOver &handOver)
    : RunWorker(std::move(queue), handOver), m_picture(picture), m_matcher(std::move(matcher)),
      m_backgroundSamples(std::move(backgroundSamples)), m_despecklePixels(despecklePixels)
{
}

void BandScanner::work()
{
    RowMatcher rows(m_picture, *m_matcher, m_despecklePixels, m_backgroundSamples);
    while (const std::optional<int> band = queue().take()) {
        const auto [first, end] = queue().rowsOf(*band);
        BandRuns found;
        found.firstRow = first;
        found.rowCount = end - first;
        found.rowStart.reserve(std::size_t(end - first) + 1);
        found.rowStart.push_back(0);
        for (std::int32_t r = first; r < end; ++r) {
            rows.forEachRun(r, [&](int runFirst, int runEnd, std::uint32_t item) {
                found.runs.push_back({r, runFirst, runEnd, item});
            });
            found.rowStart.push_back(found.runs.size());
        }
        queue().put(*band, std::move(found));
    }
    m_backgroundSamples.reset(); // it holds the picture too
    m_picture = QImage();        // whoever else holds the picture may free it now
}
