#pragma once

#include "objects/DistanceTransform.h"
#include "objects/ZeroedPages.h"
#include "shapes/CopperRows.h"

#include <algorithm>
#include <cstdint>

// How deep each pixel lies in the copper: the distance from its centre to the nearest non-copper
// pixel's centre (pixels around the picture count as non-copper), in quarter pixels, for depths
// below `reach` pixels; deeper pixels hold farQuarters, non-copper 0. One byte a pixel, for the
// whole picture.
class DepthMap
{
public:
    DepthMap(const CopperRows &copper, int reach, int threads);

    int width() const { return m_width; }
    int height() const { return m_height; }
    std::uint8_t quarters(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height)
            return 0;
        return plane()[std::size_t(y) * std::size_t(m_width) + std::size_t(x)];
    }
    bool isCopper(int x, int y) const { return quarters(x, y) != 0; }
    double depth(int x, int y) const { return quarters(x, y) / double(quartersPerPixel); }
    // The depth of the pixel y * width + x, which lies in the picture.
    double depthAt(std::size_t index) const { return plane()[index] / double(quartersPerPixel); }
    const std::uint8_t *data() const { return plane(); }

private:
    std::uint8_t *plane() const { return static_cast<std::uint8_t *>(m_depth.data()); }

    int m_width;
    int m_height;
    // Zeroed: the bare board costs neither time nor memory.
    ZeroedPages m_depth;
};
