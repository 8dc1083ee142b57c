#include "CopperGrid.h"

#include "shapes/PolygonTracer.h"

#include <algorithm>
#include <array>
#include <utility>

CopperGrid::CopperGrid(const CopperRows &rows) : CopperGrid(rows.width(), rows.height())
{
    for (std::int32_t y = 0; y < rows.height(); ++y)
        for (const PixelRun &run : rows.row(y))
            for (std::int32_t x = run.first; x < run.end; ++x)
                at(x, y) = 1;
}

CopperGrid CopperGrid::fromText(const QStringList &rows)
{
    CopperGrid grid(std::int32_t(rows.front().size()), std::int32_t(rows.size()));
    for (std::int32_t y = 0; y < grid.height(); ++y)
        for (std::int32_t x = 0; x < grid.width(); ++x)
            grid.at(x, y) = rows[y][x] == '#';
    return grid;
}

CopperGrid CopperGrid::random(QRandomGenerator &random, std::int32_t width, std::int32_t height,
                              int percent, int blocks)
{
    CopperGrid grid(width, height);
    const std::int32_t coarseWidth = width / blocks + 1;
    std::vector<int> coarse(std::size_t(coarseWidth) * std::size_t(height / blocks + 1));
    for (int &cell : coarse)
        cell = int(random.bounded(100)) < percent;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            int cell = coarse[std::size_t(y / blocks) * std::size_t(coarseWidth) +
                              std::size_t(x / blocks)];
            // Blobs get ragged edges, holes and stray pixels.
            if (blocks > 1 && random.bounded(8) == 0)
                cell = !cell;
            grid.at(x, y) = cell;
        }
    }
    return grid;
}

CopperRows CopperGrid::rows() const
{
    CopperRows rows(m_width);
    for (std::int32_t y = 0; y < m_height; ++y) {
        for (std::int32_t x = 0; x < m_width; ++x)
            if (at(x, y))
                rows.addRun({x, x + 1});
        rows.endRow();
    }
    return rows;
}

QString CopperGrid::text() const
{
    QString text;
    for (std::int32_t y = 0; y < m_height; ++y) {
        for (std::int32_t x = 0; x < m_width; ++x) {
            const int cell = at(x, y);
            text += cell == 0 ? QChar('.') : cell == 1 ? QChar('#') : QString::number(cell).back();
        }
        text += '\n';
    }
    return text;
}

CopperGrid CopperGrid::areas(int *count) const
{
    CopperGrid labels(m_width, m_height);
    *count = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> stack;
    for (std::int32_t y = 0; y < m_height; ++y) {
        for (std::int32_t x = 0; x < m_width; ++x) {
            if (!at(x, y) || labels.at(x, y))
                continue;
            const int label = ++*count;
            labels.at(x, y) = label;
            stack.push_back({x, y});
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                const std::array<std::pair<int, int>, 4> sides{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
                for (const auto &[dx, dy] : sides) {
                    if (copper(px + dx, py + dy) && !labels.at(px + dx, py + dy)) {
                        labels.at(px + dx, py + dy) = label;
                        stack.push_back({px + dx, py + dy});
                    }
                }
            }
        }
    }
    return labels;
}

CopperGrid CopperGrid::gaps(int *count) const
{
    CopperGrid labels(m_width, m_height);
    *count = 1;
    std::vector<std::pair<std::int32_t, std::int32_t>> stack;
    const auto fill = [&](int label) {
        while (!stack.empty()) {
            const auto [px, py] = stack.back();
            stack.pop_back();
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const std::int32_t x = px + dx;
                    const std::int32_t y = py + dy;
                    if (x >= 0 && y >= 0 && x < m_width && y < m_height && !at(x, y) &&
                        !labels.at(x, y)) {
                        labels.at(x, y) = label;
                        stack.push_back({x, y});
                    }
                }
            }
        }
    };
    // The outside reaches every non-copper pixel on the border.
    for (std::int32_t y = 0; y < m_height; ++y) {
        for (std::int32_t x = 0; x < m_width; ++x) {
            const bool border = x == 0 || y == 0 || x == m_width - 1 || y == m_height - 1;
            if (border && !at(x, y) && !labels.at(x, y)) {
                labels.at(x, y) = 1;
                stack.push_back({x, y});
                fill(1);
            }
        }
    }
    for (std::int32_t y = 0; y < m_height; ++y) {
        for (std::int32_t x = 0; x < m_width; ++x) {
            if (!at(x, y) && !labels.at(x, y)) {
                labels.at(x, y) = ++*count;
                stack.push_back({x, y});
                fill(*count);
            }
        }
    }
    return labels;
}

void CopperGrid::addWinding(const Contour &contour)
{
    // An upward edge has the outline's inside on its right, so it starts a +1 strip rightwards;
    // nothing winds outside the contour's box.
    GridPoint low = contour.front();
    GridPoint high = low;
    for (const GridPoint &p : contour) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y)};
    }
    CopperGrid steps(high.x - low.x + 1, high.y - low.y);
    for (std::size_t i = 0; i < contour.size(); ++i) {
        const GridPoint &a = contour[i];
        const GridPoint &b = contour[(i + 1) % contour.size()];
        if (a.x != b.x)
            continue;
        const int sign = b.y < a.y ? 1 : -1;
        for (std::int32_t y = std::min(a.y, b.y); y < std::max(a.y, b.y); ++y)
            steps.at(a.x - low.x, y - low.y) += sign;
    }
    for (std::int32_t y = low.y; y < high.y; ++y) {
        int winding = 0;
        for (std::int32_t x = low.x; x < high.x; ++x) {
            winding += steps.at(x - low.x, y - low.y);
            at(x, y) += winding;
        }
    }
}

CopperGrid rasterise(const PolygonShape &polygon, std::int32_t width, std::int32_t height)
{
    CopperGrid grid(width, height);
    grid.addWinding(polygon.outline);
    for (const Contour &hole : polygon.holes)
        grid.addWinding(hole);
    return grid;
}

std::vector<PolygonShape> tracedPolygons(const CopperRows &rows)
{
    std::vector<PolygonShape> polygons;
    tracePolygons(rows, [&](PolygonShape &&polygon) { polygons.push_back(std::move(polygon)); });
    return polygons;
}

QString pointText(const std::vector<GridPoint> &points)
{
    QString text;
    for (const GridPoint &p : points)
        text += QStringLiteral("(%1,%2)").arg(p.x).arg(p.y);
    return text;
}
