#pragma once

#include "formats/ShapeWriter.h"
#include "formats/TrackGeometry.h"

// Picture pixels to the mils of the track formats: the single-precision scale rounded halves
// to even (TrackGeometry.h), y growing upwards from the picture's bottom edge. Grid line x is
// the left edge of column x; grid line y the top edge of row y.
class MilGrid
{
public:
    explicit MilGrid(const OutputSettings &settings)
        : m_xScale(milsPerPixel(settings.xres)), m_yScale(milsPerPixel(settings.yres)),
          m_width(settings.pictureWidth), m_height(settings.pictureHeight), m_xres(settings.xres)
    {
    }

    std::int64_t x(std::int32_t gridX) const { return toMils(gridX, m_xScale); }
    std::int64_t y(std::int32_t gridY) const { return toMils(m_height - gridY, m_yScale); }

    // A track lies along the bottom edge of its row, from its first column to the column after
    // it, or to its own last column when the run reaches the picture's right edge.
    std::int64_t trackY(const TrackShape &track) const { return y(track.row + 1); }
    std::int64_t trackX1(const TrackShape &track) const { return x(track.first); }
    std::int64_t trackX2(const TrackShape &track) const
    {
        return x(track.end == m_width ? m_width - 1 : track.end);
    }

    // Objects: positions anywhere between the grid lines on the same scale, and lengths (along
    // x; objects are recognised only in square pixels) as pixels x 1000 / dpi, halves to even.
    std::int64_t xAt(double x) const { return std::int64_t(std::rint(double(m_xScale) * x)); }
    std::int64_t yAt(double y) const
    {
        return std::int64_t(std::rint(double(m_yScale) * (m_height - y)));
    }
    std::int64_t length(double pixels) const
    {
        return std::int64_t(std::rint(pixels * 1000 / m_xres));
    }

private:
    float m_xScale;
    float m_yScale;
    std::int32_t m_width;
    std::int32_t m_height;
    std::int32_t m_xres;
};
