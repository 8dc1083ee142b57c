#include "objects/RestCopper.h"

#include "objects/ParallelSlices.h"
#include "objects/RunComponents.h"
#include "objects/Skeleton.h"

namespace {

// The copper the objects leave uncovered. Rows are shared among the threads, each listing its
// own rows' runs.
CopperRows uncoveredCopper(const CopperRows &copper, const PixelFlags &covered, int threads)
{
    const int height = copper.height();
    struct Rows
    {
        std::vector<PixelRun> runs;
        std::vector<std::uint32_t> counts; // runs a row
    };
    std::vector<Rows> slices(std::size_t(sliceCount(height, threads)));
    forEachNumberedSlice(height, threads, [&](int slice, int begin, int end) {
        // Grown here and handed over at the end: lists side by side share a cache line.
        Rows rows;
        for (std::int32_t r = begin; r < end; ++r) {
            const std::size_t before = rows.runs.size();
            for (const PixelRun &run : copper.row(r))
                covered.forEachClearSpan(r, run.first, run.end, [&](int first, int last) {
                    rows.runs.push_back({first, last});
                });
            rows.counts.push_back(std::uint32_t(rows.runs.size() - before));
        }
        slices[std::size_t(slice)] = std::move(rows);
    });
    CopperRows uncovered(copper.width());
    for (const Rows &rows : slices) {
        std::size_t next = 0;
        for (const std::uint32_t count : rows.counts) {
            for (std::uint32_t k = 0; k < count; ++k)
                uncovered.addRun(rows.runs[next++]);
            uncovered.endRow();
        }
    }
    return uncovered;
}

} // namespace

CopperRows restCopper(const CopperRows &copper, const DepthMap &depth, const PixelFlags &covered,
                      double speckPixels, int threads)
{
    const int width = copper.width();
    auto isCovered = [&](int x, int y) { return covered.test(x, y); };
    auto isRest = [&](int x, int y) { return depth.isCopper(x, y) && !isCovered(x, y); };

    const CopperRows uncovered = uncoveredCopper(copper, covered, threads);
    const RunComponents pieces = findRunComponents(uncovered, false);
    // Each piece's size, whether it touches an object and whether it is thick somewhere: rows
    // shared among the threads, each with its own figures, added up at the end.
    struct Figures
    {
        std::vector<std::int64_t> size;
        std::vector<char> thick;
        std::vector<char> touching;
    };
    const int height = uncovered.height();
    std::vector<Figures> slices(std::size_t(sliceCount(height, threads)));
    forEachNumberedSlice(height, threads, [&](int slice, int begin, int end) {
        Figures &f = slices[std::size_t(slice)];
        f.size.assign(pieces.count, 0);
        f.thick.assign(pieces.count, 0);
        f.touching.assign(pieces.count, 0);
        if (begin >= end)
            return;
        // Runs are numbered across all rows: the first of this slice's rows is that many in.
        std::size_t i = std::size_t(uncovered.row(begin).data() - uncovered.row(0).data());
        for (std::int32_t r = begin; r < end; ++r)
            for (const PixelRun &run : uncovered.row(r)) {
                const std::uint32_t piece = pieces.component[i++];
                f.size[piece] += run.end - run.first;
                for (std::int32_t c = run.first;
                     c < run.end && !(f.thick[piece] && f.touching[piece]); ++c) {
                    if (!f.touching[piece] && (isCovered(c - 1, r) || isCovered(c + 1, r) ||
                                               isCovered(c, r - 1) || isCovered(c, r + 1)))
                        f.touching[piece] = 1;
                    if (!f.thick[piece]) {
                        bool inside = true;
                        for (int k = 0; k < 8 && inside; ++k)
                            inside = isRest(c + neighbourX[k], r + neighbourY[k]);
                        f.thick[piece] = inside;
                    }
                }
            }
    });
    Figures &all = slices.front();
    for (std::size_t s = 1; s < slices.size(); ++s)
        for (std::uint32_t piece = 0; piece < pieces.count; ++piece) {
            all.size[piece] += slices[s].size[piece];
            all.thick[piece] |= slices[s].thick[piece];
            all.touching[piece] |= slices[s].touching[piece];
        }

    CopperRows rest(width);
    forEachRun(uncovered, [&](std::int32_t r, const PixelRun &run, std::size_t i) {
        while (rest.height() < r)
            rest.endRow();
        const std::uint32_t piece = pieces.component[i];
        if ((all.thick[piece] || !all.touching[piece]) && double(all.size[piece]) >= speckPixels)
            rest.addRun(run);
    });
    while (rest.height() < copper.height())
        rest.endRow();
    return rest;
}
