#include "objects/DepthMap.h"

#include <algorithm>

DepthMap::DepthMap(const CopperRows &copper, int reach, int threads)
    : m_width(copper.width()), m_height(copper.height()),
      m_depth(std::size_t(m_width) * std::size_t(std::max(m_height, 0)), 0)
{
    for (int r = 0; r < m_height; ++r) {
        std::uint8_t *row = m_depth.data() + std::size_t(r) * std::size_t(m_width);
        for (const PixelRun &run : copper.row(r))
            std::fill(row + run.first, row + run.end, std::uint8_t(1));
    }
    distanceTransform(m_depth.data(), m_width, m_height, true, reach, threads);
}
