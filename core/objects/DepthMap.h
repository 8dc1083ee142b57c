#pragma once

#include "objects/DistanceTransform.h"
#include "shapes/CopperRows.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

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
        return m_depth.get()[std::size_t(y) * std::size_t(m_width) + std::size_t(x)];
    }
    bool isCopper(int x, int y) const { return quarters(x, y) != 0; }
    double depth(int x, int y) const { return quarters(x, y) / double(quartersPerPixel); }
    // The depth of the pixel y * width + x, which lies in the picture.
    double depthAt(std::size_t index) const
    {
        return m_depth.get()[index] / double(quartersPerPixel);
    }
    const std::uint8_t *data() const { return m_depth.get(); }

private:
    int m_width;
    int m_height;
    struct Free
    {
        void operator()(std::uint8_t *plane) const { std::free(plane); }
    };
    std::unique_ptr<std::uint8_t, Free> m_depth;
};
