#include "objects/PourArea.h"

#include "objects/DepthMap.h"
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

// The copper with every hole in it up to `largest` pixels across filled.
CopperRows withSmallHolesFilled(const CopperRows &copper, double largest)
{
    const int width = copper.width();
    const int height = copper.height();
    const CopperRows holes = complementOf(copper);
    const RunComponents areas = findRunComponents(holes, false);
    std::vector<Box> box(areas.count);
    forEachRun(holes, [&](std::int32_t r, const PixelRun &run, std::size_t i) {
        box[areas.component[i]].add(r, run);
    });
    // The bare board round the copper touches the picture's edge: never a hole.
    std::vector<bool> fill(areas.count);
    for (std::size_t k = 0; k < box.size(); ++k)
        fill[k] = box[k].left > 0 && box[k].top > 0 && box[k].right < width &&
                  box[k].bottom < height && box[k].size() <= largest;
    CopperRows filled(width);
    std::vector<PixelRun> runs;
    std::size_t holeIndex = 0;
    for (int y = 0; y < height; ++y) {
        runs.assign(copper.row(y).begin(), copper.row(y).end());
        for (const PixelRun &run : holes.row(y))
            if (fill[areas.component[holeIndex++]])
                runs.push_back(run);
        std::sort(runs.begin(), runs.end(),
                  [](const PixelRun &a, const PixelRun &b) { return a.first < b.first; });
        for (const PixelRun &run : runs)
            filled.addRun(run);
        filled.endRow();
    }
    return filled;
}

// Whether any pixel of columns [first, end) of row y is set.
bool anySet(const PixelFlags &flags, int y, int first, int end)
{
    int clear = 0;
    flags.forEachClearSpan(y, first, end, [&](int from, int to) { clear += to - from; });
    return clear < end - first;
}

} // namespace

PixelFlags findPourArea(const CopperRows &copper, const PixelFlags &pourCore,
                        const PadLimits &limits, double fatDepth, int threads)
{
    PixelFlags area(copper.width(), copper.height());
    const CopperRows solid =
        withSmallHolesFilled(copper, limits.settings.pixels(limits.settings.maxClearanceMils));
    const DepthMap depth(solid, int(std::ceil(fatDepth)) + 2, threads);
    const CopperRows fat = wideCopper(solid, depth, fatDepth, copper);
    const RunComponents pieces = findRunComponents(fat, false);
    std::vector<Box> box(pieces.count);
    std::vector<bool> keep(pieces.count, false);
    forEachRun(fat, [&](std::int32_t r, const PixelRun &run, std::size_t i) {
        const std::uint32_t piece = pieces.component[i];
        box[piece].add(r, run);
        if (!keep[piece])
            keep[piece] = anySet(pourCore, r, run.first, run.end);
    });
    for (std::size_t k = 0; k < box.size(); ++k)
        keep[k] = keep[k] || box[k].size() > limits.maxPad;
    forEachRun(fat, [&](std::int32_t r, const PixelRun &run, std::size_t i) {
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
    std::size_t index = 0;
    for (std::int32_t r = 0; r < rest.height(); ++r) {
        for (const PixelRun &run : rest.row(r))
            (inPour[pieces.component[index++]] ? pours : others).addRun(run);
        pours.endRow();
        others.endRow();
    }
    rest = std::move(others);
    return pours;
}
