#include "objects/PourFinder.h"

#include "objects/DistanceTransform.h"
#include "objects/PadFinder.h"
#include "objects/RunComponents.h"

#include <algorithm>
#include <climits>
#include <cmath>

CopperRows grownWithin(const CopperRows &core, double radius, const CopperRows &copper)
{
    const int height = core.height();
    CopperRows grown(core.width());
    const int grow = int(std::ceil(radius));
    std::vector<int> halfChord(std::size_t(grow) + 1);
    for (int dy = 0; dy <= grow; ++dy) {
        // The largest k with k^2 + dy^2 < radius^2.
        int k = -1;
        while ((k + 1) * (k + 1) + dy * dy < radius * radius)
            ++k;
        halfChord[std::size_t(dy)] = k;
    }
    std::vector<PixelRun> spans;
    for (int y = 0; y < height; ++y) {
        spans.clear();
        for (int dy = -grow; dy <= grow; ++dy) {
            const int k = halfChord[std::size_t(std::abs(dy))];
            if (k < 0 || y + dy < 0 || y + dy >= height)
                continue;
            for (const PixelRun &run : core.row(y + dy))
                spans.push_back({run.first - k, run.end + k});
        }
        std::sort(spans.begin(), spans.end(),
                  [](const PixelRun &a, const PixelRun &b) { return a.first < b.first; });
        // Spans merged, then cut to the copper.
        std::size_t next = 0;
        const auto copperRuns = copper.row(y);
        std::size_t at = 0;
        while (next < spans.size()) {
            PixelRun merged = spans[next++];
            while (next < spans.size() && spans[next].first <= merged.end)
                merged.end = std::max(merged.end, spans[next++].end);
            while (at < copperRuns.size() && copperRuns[at].end <= merged.first)
                ++at;
            for (std::size_t c = at; c < copperRuns.size() && copperRuns[c].first < merged.end; ++c)
                grown.addRun({std::max(copperRuns[c].first, merged.first),
                              std::min(copperRuns[c].end, merged.end)});
        }
        grown.endRow();
    }
    return grown;
}

PixelFlags findPoursAndLargePads(const CopperRows &copper, const DepthMap &depthMap,
                                 const PadLimits &limits, double fatDepth, std::vector<Pad> &pads)
{
    const int width = copper.width();
    const int height = copper.height();
    PixelFlags pour(width, height);
    // The core: copper at least fatDepth deep; grown by discs of that radius.
    const auto coreQuarters = int(std::ceil(fatDepth * quartersPerPixel));
    CopperRows core(width);
    bool anyCore = false;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *depth = depthMap.data() + std::size_t(y) * std::size_t(width);
        for (const PixelRun &run : copper.row(y))
            for (int x = run.first; x < run.end;) {
                while (x < run.end && depth[x] < coreQuarters)
                    ++x;
                const int first = x;
                while (x < run.end && depth[x] >= coreQuarters)
                    ++x;
                if (first < x) {
                    core.addRun({first, x});
                    anyCore = true;
                }
            }
        core.endRow();
    }
    if (!anyCore)
        return pour;
    const CopperRows fat = grownWithin(core, fatDepth, copper);
    forEachRun(fat, [&](std::int32_t r, const PixelRun &run, std::size_t) {
        pour.setSpan(r, run.first, run.end);
    });
    const RunComponents pieces = findRunComponents(fat, false);
    struct Piece
    {
        double sumX = 0, sumY = 0, pixels = 0;
        int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    };
    std::vector<Piece> piece(pieces.count);
    forEachRun(fat, [&](std::int32_t r, const PixelRun &run, std::size_t i) {
        Piece &p = piece[pieces.component[i]];
        const double n = run.end - run.first;
        p.pixels += n;
        p.sumX += n * (run.first + run.end) / 2;
        p.sumY += n * (r + 0.5);
        p.left = std::min(p.left, run.first);
        p.right = std::max(p.right, run.end);
        p.top = std::min(p.top, r);
        p.bottom = std::max(p.bottom, r + 1);
    });
    std::vector<bool> isPad(pieces.count, false);
    const std::size_t drilled = pads.size();
    for (std::size_t k = 0; k < piece.size(); ++k) {
        const Piece &p = piece[k];
        if (std::max(p.right - p.left, p.bottom - p.top) > limits.maxPad)
            continue;
        bool holds = false;
        for (std::size_t d = 0; d < drilled && !holds; ++d)
            holds = pads[d].centre.x() >= p.left && pads[d].centre.x() <= p.right &&
                    pads[d].centre.y() >= p.top && pads[d].centre.y() <= p.bottom;
        if (!holds) {
            const QPointF centre(p.sumX / p.pixels, p.sumY / p.pixels);
            if (const auto pad = findSurfacePad(depthMap, centre, 0, limits)) {
                pads.push_back(*pad);
                holds = true;
            }
        }
        isPad[k] = holds;
    }
    forEachRun(fat, [&](std::int32_t r, const PixelRun &run, std::size_t i) {
        if (isPad[pieces.component[i]])
            pour.setSpan(r, run.first, run.end, false);
    });
    return pour;
}
