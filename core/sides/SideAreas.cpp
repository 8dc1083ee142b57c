#include "sides/SideAreas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

SideAreas::SideAreas(CopperRows copper)
    : m_copper(std::move(copper)), m_areas(findRunComponents(m_copper, false))
{
}

std::int64_t SideAreas::areaAt(QPointF p) const
{
    const double x = std::floor(p.x()), y = std::floor(p.y());
    if (x < 0 || y < 0 || x >= m_copper.width() || y >= m_copper.height())
        return -1;
    const auto runs = m_copper.row(std::int32_t(y));
    const auto column = std::int32_t(x);
    const auto after =
        std::upper_bound(runs.begin(), runs.end(), column,
                         [](std::int32_t c, const PixelRun &run) { return c < run.first; });
    if (after == runs.begin() || (after - 1)->end <= column)
        return -1;
    const std::size_t index = std::size_t(&*(after - 1) - m_copper.row(0).data());
    return m_areas.component[index];
}

std::int64_t SideAreas::areaNear(QPointF p, int reach) const
{
    if (const std::int64_t area = areaAt(p); area >= 0)
        return area;
    for (int ring = 1; ring <= reach; ++ring)
        for (int dy = -ring; dy <= ring; ++dy)
            for (int dx = -ring; dx <= ring; ++dx)
                if (std::max(std::abs(dx), std::abs(dy)) == ring)
                    if (const std::int64_t area = areaAt(p + QPointF(dx, dy)); area >= 0)
                        return area;
    return -1;
}

std::vector<std::int64_t> SideAreas::areasOfPad(const Pad &pad, QPointF centre, double scale) const
{
    std::vector<QPointF> points;
    const double halfWidth = pad.width * scale / 2, halfHeight = pad.height * scale / 2;
    if (pad.drill > 0) {
        // Halfway across the ring, all round.
        const double radius = (pad.drill * scale / 2 + std::min(halfWidth, halfHeight)) / 2;
        for (int i = 0; i < 8; ++i) {
            const double a = i * std::numbers::pi / 4;
            points.push_back(centre + QPointF(radius * std::cos(a), radius * std::sin(a)));
        }
    } else {
        points = {centre, centre + QPointF(halfWidth / 2, halfHeight / 2),
                  centre + QPointF(-halfWidth / 2, halfHeight / 2),
                  centre + QPointF(halfWidth / 2, -halfHeight / 2),
                  centre + QPointF(-halfWidth / 2, -halfHeight / 2)};
    }
    std::vector<std::int64_t> areas;
    for (const QPointF &p : points)
        if (const std::int64_t area = areaAt(p);
            area >= 0 && std::find(areas.begin(), areas.end(), area) == areas.end())
            areas.push_back(area);
    return areas;
}
