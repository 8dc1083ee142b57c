#include "objects/RestCopper.h"

#include "objects/RunComponents.h"
#include "objects/Skeleton.h"

CopperRows restCopper(const CopperRows &copper, const DepthMap &depth, const PixelFlags &covered,
                      double speckPixels)
{
    const int width = copper.width();
    auto isCovered = [&](int x, int y) { return covered.test(x, y); };
    auto isRest = [&](int x, int y) { return depth.isCopper(x, y) && !isCovered(x, y); };

    CopperRows uncovered(width);
    for (std::int32_t r = 0; r < copper.height(); ++r) {
        for (const PixelRun &run : copper.row(r))
            covered.forEachClearSpan(r, run.first, run.end, [&](int first, int end) {
                uncovered.addRun({first, end});
            });
        uncovered.endRow();
    }

    const RunComponents pieces = findRunComponents(uncovered, false);
    std::vector<bool> thick(pieces.count, false);
    std::vector<std::int64_t> size(pieces.count, 0);
    std::vector<bool> touching(pieces.count, false);
    forEachRun(uncovered, [&](std::int32_t r, const PixelRun &run, std::size_t i) {
        const std::uint32_t piece = pieces.component[i];
        size[piece] += run.end - run.first;
        for (std::int32_t c = run.first; c < run.end && !(thick[piece] && touching[piece]); ++c) {
            if (!touching[piece] && (isCovered(c - 1, r) || isCovered(c + 1, r) ||
                                     isCovered(c, r - 1) || isCovered(c, r + 1)))
                touching[piece] = true;
            if (!thick[piece]) {
                bool inside = true;
                for (int k = 0; k < 8 && inside; ++k)
                    inside = isRest(c + neighbourX[k], r + neighbourY[k]);
                thick[piece] = inside;
            }
        }
    });

    CopperRows rest(width);
    forEachRun(uncovered, [&](std::int32_t r, const PixelRun &run, std::size_t i) {
        while (rest.height() < r)
            rest.endRow();
        const std::uint32_t piece = pieces.component[i];
        if ((thick[piece] || !touching[piece]) && double(size[piece]) >= speckPixels)
            rest.addRun(run);
    });
    while (rest.height() < copper.height())
        rest.endRow();
    return rest;
}
