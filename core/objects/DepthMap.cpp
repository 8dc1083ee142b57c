#include "objects/DepthMap.h"

DepthMap::DepthMap(const CopperRows &copper, int reach, int threads)
    : m_width(copper.width()), m_height(std::max(copper.height(), 0)),
      m_depth(std::max<std::size_t>(1, std::size_t(m_width) * std::size_t(m_height)))
{
    distanceTransform(copper, plane(), reach, threads);
}
