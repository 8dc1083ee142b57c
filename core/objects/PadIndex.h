#pragma once

#include "objects/BoardObjects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

// Pads by the square cells their outline (grown by `reach`) touches, to find those near a point
// without looking at every pad.
class PadIndex
{
public:
    explicit PadIndex(double reach) : m_reach(reach) {}

    void add(const std::vector<Pad> &pads, std::size_t index)
    {
        const Pad &pad = pads[index];
        const double grow = (pad.angleDegrees == 0 ? std::max(pad.width, pad.height)
                                                   : std::hypot(pad.width, pad.height)) /
                                2 +
                            m_reach;
        for (int y = cellOf(pad.centre.y() - grow); y <= cellOf(pad.centre.y() + grow); ++y)
            for (int x = cellOf(pad.centre.x() - grow); x <= cellOf(pad.centre.x() + grow); ++x)
                m_cells[key(x, y)].push_back(index);
    }
    // Indices of the pads that may lie within `reach` of p.
    const std::vector<std::size_t> &near(QPointF p) const
    {
        static const std::vector<std::size_t> none;
        const auto found = m_cells.find(key(cellOf(p.x()), cellOf(p.y())));
        return found == m_cells.end() ? none : found->second;
    }

private:
    static int cellOf(double v) { return int(std::floor(v / 64)); }
    static std::int64_t key(int x, int y) { return std::int64_t(x) << 32 | std::uint32_t(y); }

    double m_reach;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> m_cells;
};
