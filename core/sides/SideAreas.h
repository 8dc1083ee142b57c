#pragma once

#include "objects/BoardObjects.h"
#include "objects/RunComponents.h"
#include "shapes/CopperRows.h"

#include <QPointF>
#include <cstdint>
#include <vector>

// The copper of one side by its connected areas (pixels joined by their sides), to tell which
// area a point or a pad lies in.
class SideAreas
{
public:
    SideAreas() = default;
    explicit SideAreas(CopperRows copper);

    std::uint32_t count() const { return m_areas.count; }
    // The area of the pixel under p, or -1 where there is no copper.
    std::int64_t areaAt(QPointF p) const;
    // The area of the copper pixel nearest p within `reach` pixels, or -1.
    std::int64_t areaNear(QPointF p, int reach) const;
    // The areas under a pad's copper (its ring, for a drilled pad), `scale` times its size.
    std::vector<std::int64_t> areasOfPad(const Pad &pad, QPointF centre, double scale) const;
    // Calls visit(row, run, area) for every run, rows from the top.
    template <class Visit> void forEachRun(Visit &&visit) const
    {
        ::forEachRun(m_copper, [&](std::int32_t row, const PixelRun &run, std::size_t index) {
            visit(row, run, m_areas.component[index]);
        });
    }
    const CopperRows &copper() const { return m_copper; }

private:
    CopperRows m_copper;
    RunComponents m_areas;
};
