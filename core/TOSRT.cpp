#include "TOSRT.h"

#include "BandQueue.h"
#include "ColourMatcher.h"

#include <vector>

TOSRT::TOSRT(const QImage &wMask, std::shared_ptr<const ColourMatcher> matcher,
             std::shared_ptr<BandQueue> queue, ConversionRun *run)
    : RunWorker(std::move(queue), run), bMask(wMask), bColors(std::move(matcher))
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
        found.rowStart.reserve(std::size_t(end - first) + 1);
        found.rowStart.push_back(0);
        for (std::int32_t r = first; r < end; ++r) {
            bColors->forEachRun(bMask.constScanLine(r), width, labels.data(),
                                [&](int a, int i, std::uint32_t item) {
                                    found.runs.push_back({r, a, i, item});
                                });
            found.rowStart.push_back(found.runs.size());
        }
        queue().put(*band, std::move(found));
    }
    bMask = QImage(); // whoever else holds the picture may free it now
}
