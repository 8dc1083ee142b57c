#pragma once

#include "shapes/CopperRows.h"
#include "shapes/Shapes.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// A picture's copper pixel by pixel: the plain reference the shape step is checked against.
class CopperGrid
{
public:
    CopperGrid(std::int32_t width, std::int32_t height)
        : m_width(width), m_height(height), m_cells(std::size_t(width) * std::size_t(height))
    {
    }
    explicit CopperGrid(const CopperRows &rows);
    // Rows of '#' (copper) and anything else.
    static CopperGrid fromText(const QStringList &rows);

    // Every pixel copper with probability `percent` / 100; `blocks` > 1 makes blobs of that size.
    static CopperGrid random(QRandomGenerator &random, std::int32_t width, std::int32_t height,
                             int percent, int blocks = 1);

    std::int32_t width() const { return m_width; }
    std::int32_t height() const { return m_height; }
    int at(std::int32_t x, std::int32_t y) const { return m_cells[index(x, y)]; }
    int &at(std::int32_t x, std::int32_t y) { return m_cells[index(x, y)]; }
    bool copper(std::int32_t x, std::int32_t y) const
    {
        return x >= 0 && y >= 0 && x < m_width && y < m_height && at(x, y) != 0;
    }
    bool operator==(const CopperGrid &other) const = default;

    CopperRows rows() const;
    QString text() const; // rows of '#' and '.', or of counts where a cell holds more than 1

    // Labels of the copper areas joined by sides, 1, 2, ... in the order of their first pixel
    // (0 elsewhere), and how many there are.
    CopperGrid areas(int *count) const;
    // Labels of the non-copper regions joined by sides or corners, the outside of the picture
    // being one region with label 1 (whether or not it holds a pixel).
    CopperGrid gaps(int *count) const;

    // How many times the contours wind around each pixel, counted positive for outlines (see
    // PolygonShape): 1 inside an outline, -1 inside a hole.
    void addWinding(const Contour &contour);

private:
    std::size_t index(std::int32_t x, std::int32_t y) const
    {
        return std::size_t(y) * std::size_t(m_width) + std::size_t(x);
    }

    std::int32_t m_width;
    std::int32_t m_height;
    std::vector<int> m_cells;
};

// The picture a polygon covers: its outline less its holes.
CopperGrid rasterise(const PolygonShape &polygon, std::int32_t width, std::int32_t height);

// Every polygon tracePolygons() hands out, in order.
std::vector<PolygonShape> tracedPolygons(const CopperRows &rows);

// Points as "(x,y)(x,y)...".
QString pointText(const std::vector<GridPoint> &points);
