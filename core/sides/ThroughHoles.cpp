#include "sides/ThroughHoles.h"

#include "objects/RunComponents.h"

#include <QLineF>
#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

namespace {

// The extent of one bare area, and whether it reaches the picture's edge (then it is open).
struct BareExtent
{
    std::int32_t left = INT_MAX;
    std::int32_t right = -1; // past the last column
    std::int32_t top = INT_MAX;
    std::int32_t bottom = -1; // past the last row
    double pixels = 0;
    double sumX = 0;
    double sumY = 0;
    bool open = false;
};

bool copperAt(const CopperRows &copper, double x, double y)
{
    if (x < 0 || y < 0 || x >= copper.width() || y >= copper.height())
        return false;
    const auto runs = copper.row(std::int32_t(y));
    const auto column = std::int32_t(x);
    const auto after =
        std::upper_bound(runs.begin(), runs.end(), column,
                         [](std::int32_t c, const PixelRun &run) { return c < run.first; });
    return after != runs.begin() && (after - 1)->end > column;
}

// How wide the copper ring round a hole is across: twice the middle one of the distances at
// which rays from its centre leave the copper; 0 when that reaches `longest`. Tracks leaving the
// ring lengthen a few rays only; a hole in a pour, whose rays mostly run on, has no ring: it may
// be a bare mounting hole, and making it a pad would join the pours of both sides.
double ringDiameter(const CopperRows &copper, const CopperHole &hole, double longest)
{
    constexpr int rays = 8;
    std::vector<double> reach;
    for (int i = 0; i < rays; ++i) {
        const double a = i * 2 * std::numbers::pi / rays;
        const QPointF step(std::cos(a) / 2, std::sin(a) / 2);
        double distance = hole.diameter / 2;
        QPointF at = hole.centre + distance * 2 * step;
        // Out of the hole first, then on to where the copper ends.
        while (distance < longest && !copperAt(copper, at.x(), at.y()))
            at += step, distance += 0.5;
        while (distance < longest && copperAt(copper, at.x(), at.y()))
            at += step, distance += 0.5;
        reach.push_back(distance);
    }
    std::sort(reach.begin(), reach.end());
    const double middle = reach[rays / 2 - 1];
    return middle >= longest ? 0 : 2 * middle;
}

} // namespace

std::vector<CopperHole> holesInCopper(const CopperRows &copper, const RecognitionSettings &settings)
{
    const CopperRows bare = complementOf(copper);
    // Bare pixels join by their sides only: a ring that scan noise has cut to a corner contact
    // still closes its hole in.
    const RunComponents areas = findRunComponents(bare, false);
    std::vector<BareExtent> extents(areas.count);
    forEachRun(bare, [&](std::int32_t row, const PixelRun &run, std::size_t index) {
        BareExtent &e = extents[areas.component[index]];
        e.left = std::min(e.left, run.first);
        e.right = std::max(e.right, run.end);
        e.top = std::min(e.top, row);
        e.bottom = std::max(e.bottom, row + 1);
        const double length = run.end - run.first;
        e.pixels += length;
        e.sumX += length * (run.first + run.end) / 2.0;
        e.sumY += length * (row + 0.5);
        e.open = e.open || run.first == 0 || run.end == bare.width() || row == 0 ||
                 row == bare.height() - 1;
    });
    const double smallest = settings.pixels(settings.minDrillMils);
    const double largest = settings.pixels(settings.maxDrillMils);
    // Looser than a drilled pad's hole: a scan eats into small holes' edges, and a hole is taken
    // only where the other side has one too.
    constexpr double aspect = 1.5, fillLow = 0.5;
    std::vector<CopperHole> holes;
    for (const BareExtent &e : extents) {
        if (e.open)
            continue;
        const double width = e.right - e.left, height = e.bottom - e.top;
        const double shorter = std::min(width, height), longer = std::max(width, height);
        const double fill = e.pixels / (width * height);
        if (shorter < smallest || longer > largest || longer > aspect * shorter || fill < fillLow ||
            fill > settings.drillFillHigh)
            continue;
        holes.push_back(
            {{e.sumX / e.pixels, e.sumY / e.pixels}, 2 * std::sqrt(e.pixels / std::numbers::pi)});
    }
    return holes;
}

std::vector<Pad> padsOfUnfoundHoles(const CopperRows &top, const CopperRows &bottom,
                                    const SideTransform &transform, const std::vector<Pad> &found,
                                    const RecognitionSettings &topSettings,
                                    const RecognitionSettings &bottomSettings, double reach)
{
    const auto near = [reach](QPointF a, QPointF b) { return QLineF(a, b).length() <= reach; };
    std::vector<CopperHole> bottomHoles = holesInCopper(bottom, bottomSettings);
    for (CopperHole &hole : bottomHoles) {
        hole.centre = transform.map(hole.centre);
        hole.diameter *= transform.scale;
    }
    std::vector<Pad> pads;
    for (const CopperHole &hole : holesInCopper(top, topSettings)) {
        // A hole of a pad found, or one a pad found covers: a surface pad fitted over a
        // via and its track leaves the via's hole to be found here.
        const auto known = [&](const Pad &pad) {
            const QPointF d = hole.centre - pad.centre;
            return (pad.drill > 0 && near(pad.centre, hole.centre)) ||
                   (std::abs(d.x()) <= pad.width / 2 && std::abs(d.y()) <= pad.height / 2);
        };
        if (std::any_of(found.begin(), found.end(), known))
            continue;
        // Its twin on the bottom: about as wide, for a pit in one side's copper is no hole.
        const bool twin =
            std::any_of(bottomHoles.begin(), bottomHoles.end(), [&](const CopperHole &other) {
                return near(other.centre, hole.centre) &&
                       std::abs(other.diameter - hole.diameter) <= 0.3 * hole.diameter;
            });
        if (!twin)
            continue;
        // Rings reach at most twice as far as the hole, as wide as a pad may be.
        const double ring = ringDiameter(
            top, hole, std::min(2 * hole.diameter, topSettings.pixels(topSettings.maxPadMils) / 2));
        if (ring <= 0)
            continue;
        Pad pad;
        pad.centre = hole.centre;
        pad.drill = hole.diameter;
        pad.width = pad.height = ring;
        pad.via = pad.width <= topSettings.pixels(topSettings.maxViaMils);
        pads.push_back(pad);
    }
    return pads;
}
