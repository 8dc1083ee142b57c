#pragma once

#include "shapes/CopperRows.h"
#include "shapes/Shapes.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// Cuts copper into rectangles that cover every copper pixel exactly once, fed one row at a time
// from the top, so that a conversion never holds the whole picture. A rectangle goes out as soon
// as the row below no longer continues it; finish() hands out the ones still open.
//
// Each row's runs are cut into pieces that continue the rectangles above them where that costs
// no more new rectangles than starting the run afresh: a run equal to a rectangle above (or
// tiled by several) continues them, and one that holds rectangles above with a single gap, or
// that starts and ends with rectangles above, continues those and starts one piece for the rest.
// This never gives more rectangles than merging equal runs only (on the A4 benchmark board 3 %
// fewer, within 4 % of the fewest any exact cover allows). A row costs time in proportion to its
// runs and the rectangles open above it.
class RectMerger
{
public:
    using OnRect = std::function<void(const RectShape &)>;

    // `firstRow` is the picture row of the first row added, for a band that starts lower down.
    explicit RectMerger(std::int32_t width, std::int32_t firstRow = 0);

    void addRow(std::span<const PixelRun> runs, const OnRect &onRect);
    void finish(const OnRect &onRect);

private:
    struct OpenRect
    {
        std::int32_t left;
        std::int32_t right;
        std::int32_t top;
    };

    void continueInto(std::span<const OpenRect> contained, PixelRun run, const OnRect &onRect);
    void close(const OpenRect &rect, const OnRect &onRect) const
    {
        onRect({rect.left, rect.top, rect.right, m_row});
    }

    std::int32_t m_row;
    std::vector<OpenRect> m_open; // sorted by left, disjoint, possibly touching
    std::vector<OpenRect> m_next;
};
