#pragma once

#include "shapes/CopperRows.h"
#include "shapes/Shapes.h"

#include <functional>
#include <span>

// Merges equal runs of consecutive rows into rectangles, fed row by row from the top.
class RectMerger
{
public:
    using OnRect = std::function<void(const RectShape &)>;

    explicit RectMerger(std::int32_t width);
    // Adds the next row; gives every rectangle that ends above it.
    void addRow(std::span<const PixelRun> runs, const OnRect &onRect);
    // Gives the rectangles still open.
    void finish(const OnRect &onRect);

private:
    std::int32_t m_width;
    std::int32_t m_row = 0;
    std::vector<RectShape> m_open;
    std::vector<RectShape> m_next;
};
