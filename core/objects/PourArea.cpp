#include "objects/PourArea.h"

#include "objects/PadFinder.h"
#include "objects/PourFinder.h"
#include "objects/RunComponents.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

struct Box
{
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    void add(int row, const PixelRun &run)
    {
        left = std::min(left, run.first);
        right = std::max(right, run.end);
        top = std::min(top, row);
        bottom = std::max(bottom, row + 1);
    }
    int size() const { return std::max(right - left, bottom - top); }
};

// Whether any pixel of columns [first, end) of row y is set.
bool anySet(const PixelFlags &flags, int y, int first, int end)
{
    int clear = 0;
    flags.forEachClearSpan(y, first, end, [&](int from, int to) { clear += to - from; });
    return clear < end - first;
}

// Copies the runs of `rows` for which keep(run index) holds into `out`, row by row.
template <class Keep> void copyRuns(const CopperRows &rows, CopperRows &out, Keep &&keep)
{
    std::size_t index = 0;
    for (std::int32_t r = 0; r < rows.height(); ++r) {
        for (const PixelRun &run : rows.row(r))
            if (keep(index++))
                out.addRun(run);
        out.endRow();
    }
}

// The holes in the copper up to `largest` pixels across that touch a pixel of `next`: a pour's
// clearances border the pour or the pad they clear.
CopperRows clearances(const CopperRows &copper, double largest, const PixelFlags &next)
{
    const int width = copper.width();
    const int height = copper.height();
    const CopperRows holes = complementOf(copper);
    const RunComponents areas = findRunComponents(holes, false);
    std::vector<Box> box(areas.count);
    std::vector<bool> touches(areas.count, false);
    forEachRun(holes, [&](std::int32_t r, const PixelRun &run, std::size_t i) {
        const std::uint32_t area = areas.component[i];
        box[area].add(r, run);
        for (int y = r - 1; y <= r + 1 && !touches[area]; ++y)
            touches[area] =
                y >= 0 && y < height &&
                anySet(next, y, std::max(0, run.first - 1), std::min(width, run.end + 1));
    });
    // The bare board round the copper touches the picture's edge: never a hole.
    std::vector<bool> clearance(areas.count);
    for (std::size_t k = 0; k < box.size(); ++k)
        clearance[k] = touches[k] && box[k].left > 0 && box[k].top > 0 && box[k].right < width &&
                       box[k].bottom < height && box[k].size() <= largest;
    CopperRows kept(width);
    copyRuns(holes, kept, [&](std::size_t i) { return clearance[areas.component[i]]; });
    return kept;
}

bool anyFlagSet(const PixelFlags &flags)
{
    for (int y = 0; y < flags.height(); ++y) {
        const std::uint64_t *words = flags.rowWords(y);
        if (std::any_of(words, words + flags.wordsPerRow(), [](std::uint64_t w) { return w != 0; }))
            return true;
    }
    return false;
}

} // namespace

PixelFlags findPourArea(const CopperRows &copper, const PixelFlags &pourCore,
                        const PixelFlags &padArea, const PadLimits &limits, double fatDepth)
{
    const int width = copper.width();
    const int height = copper.height();
    PixelFlags area(width, height);
    if (!anyFlagSet(pourCore))
        return area;
    PixelFlags next(width, height);
    next.unite(padArea);
    next.unite(pourCore);
    const CopperRows near = grownWithin(
        clearances(copper, limits.settings.pixels(limits.settings.maxClearanceMils), next),
        2 * fatDepth, copper);
    next = PixelFlags();
    // The copper near the clearances and the core, in pieces: those holding core are the pours.
    PixelFlags candidate(width, height);
    candidate.unite(pourCore);
    forEachRun(near, [&](std::int32_t r, const PixelRun &run, std::size_t) {
        candidate.setSpan(r, run.first, run.end);
    });
    CopperRows pieceRows(width);
    for (int y = 0; y < height; ++y) {
        for (const PixelRun &run : copper.row(y)) {
            int x = run.first;
            candidate.forEachClearSpan(y, run.first, run.end, [&](int first, int end) {
                if (x < first)
                    pieceRows.addRun({x, first});
                x = end;
            });
            if (x < run.end)
                pieceRows.addRun({x, run.end});
        }
        pieceRows.endRow();
    }
    candidate = PixelFlags();
    const RunComponents pieces = findRunComponents(pieceRows, false);
    std::vector<bool> keep(pieces.count, false);
    forEachRun(pieceRows, [&](std::int32_t r, const PixelRun &run, std::size_t i) {
        const std::uint32_t piece = pieces.component[i];
        if (!keep[piece])
            keep[piece] = anySet(pourCore, r, run.first, run.end);
    });
    forEachRun(pieceRows, [&](std::int32_t r, const PixelRun &run, std::size_t i) {
        if (keep[pieces.component[i]])
            area.setSpan(r, run.first, run.end);
    });
    return area;
}

CopperRows takePours(CopperRows &rest, const PixelFlags &area)
{
    const RunComponents pieces = findRunComponents(rest, false);
    std::vector<bool> inPour(pieces.count, false);
    forEachRun(rest, [&](std::int32_t r, const PixelRun &run, std::size_t i) {
        const std::uint32_t piece = pieces.component[i];
        if (!inPour[piece])
            inPour[piece] = anySet(area, r, run.first, run.end);
    });
    CopperRows pours(rest.width());
    CopperRows others(rest.width());
    copyRuns(rest, pours, [&](std::size_t i) { return bool(inPour[pieces.component[i]]); });
    copyRuns(rest, others, [&](std::size_t i) { return !inPour[pieces.component[i]]; });
    rest = std::move(others);
    return pours;
}
