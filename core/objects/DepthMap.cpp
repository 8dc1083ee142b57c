#include "objects/DepthMap.h"

#include <cstdlib>
#include <new>

DepthMap::DepthMap(const CopperRows &copper, int reach, int threads)
    : m_width(copper.width()), m_height(std::max(copper.height(), 0)),
      // Zeroed by calloc: for a large plane the system's untouched pages, so the bare board
      // costs neither time nor memory.
      m_depth(static_cast<std::uint8_t *>(
          std::calloc(std::max<std::size_t>(1, std::size_t(m_width) * std::size_t(m_height)), 1)))
{
    if (!m_depth)
        throw std::bad_alloc();
    distanceTransform(copper, m_depth.get(), reach, threads);
}
