#include "TOSRT.h"

#include "BandQueue.h"
#include "ColourMatcher.h"

#include <climits>
#include <vector>

TOSRT::TOSRT(const QImage &wMask, std::shared_ptr<const ColourMatcher> matcher,
             std::optional<TrackRecords> records, std::shared_ptr<BandQueue> queue,
             ConversionRun *run)
    : RunWorker(std::move(queue), run), bMask(wMask), bColors(std::move(matcher)),
      brecords(std::move(records))
{
}

void TOSRT::work()
{
    const int width = bMask.width();
    std::vector<std::uint32_t> labels(static_cast<std::size_t>(width));
    while (const std::optional<int> band = queue().take()) {
        const auto [first, end] = queue().rowsOf(*band);
        BandRuns found;
        found.firstRow = first;
        found.rowCount = end - first;
        found.rowStart.reserve(std::size_t(end - first) + 1);
        found.rowStart.push_back(0);
        for (std::int32_t r = first; r < end; ++r) {
            bColors->forEachRun(bMask.constScanLine(r), width, labels.data(),
                                [&](int a, int i, std::uint32_t item) {
                                    found.runs.push_back({r, a, i, item});
                                });
            found.rowStart.push_back(found.runs.size());
        }
        if (brecords && !writeTracks(*band, found))
            break;
        queue().put(*band, std::move(found));
    }
    bMask = QImage(); // whoever else holds the picture may free it now
}

bool TOSRT::writeTracks(int band, BandRuns &found)
{
    OutputSettings settings = brecords->settings;
    if (brecords->format->numbersRecords) {
        queue().tellTrackCount(band, std::int64_t(found.runs.size()));
        const std::optional<std::int64_t> before = queue().tracksBefore(band);
        if (!before)
            return false;
        // Past the largest number, the writer refuses the band's first record.
        settings.lineIdBefore =
            std::int32_t(std::min<std::int64_t>(settings.lineIdBefore + *before, INT32_MAX));
    }
    const auto writer = brecords->format->createWriter(settings);
    for (const TrackShape &track : found.runs)
        writer->track(found.records, track);
    found.trackCount = std::int64_t(found.runs.size());
    found.lastLineId = writer->lastLineId();
    found.runs = {};
    found.rowStart = {};
    return true;
}
