#include "objects/PadFinder.h"

#include "objects/CopperRays.h"
#include "objects/ObjectRaster.h"
#include "objects/PadFitter.h"
#include "objects/ParallelSlices.h"
#include "objects/RunComponents.h"

#include <algorithm>
#include <cmath>
#include <numbers>

PadLimits::PadLimits(const RecognitionSettings &settings)
    : minPad(settings.pixels(settings.minPadMils)),
      minRowPad(settings.pixels(std::min(settings.minRowPadMils, settings.minPadMils))),
      maxPad(settings.pixels(settings.maxPadMils)),
      minDrill(settings.pixels(settings.minDrillMils)),
      maxDrill(settings.pixels(settings.maxDrillMils)),
      maxVia(settings.pixels(settings.maxViaMils)), settings(settings)
{
}

namespace {

struct HoleArea
{
    std::int64_t pixels = 0;
    double sumX = 0;
    double sumY = 0;
    std::int32_t left = INT32_MAX;
    std::int32_t top = INT32_MAX;
    std::int32_t right = INT32_MIN;
    std::int32_t bottom = INT32_MIN;
    bool open = false; // reaches the picture's edge
};

bool withinLimits(const Pad &pad, const PadLimits &limits, double minPad)
{
    return std::min(pad.width, pad.height) >= minPad &&
           std::max(pad.width, pad.height) <= limits.maxPad;
}

// Whether copper nearly as wide as the pad goes on past both its ends: a piece of a track between
// two bends, as 45-degree jogs make, or between two pads, not a pad.
bool runsOnAtBothEnds(const Pad &pad, const DepthMap &depth, const RecognitionSettings &settings)
{
    const double turn = pad.angleDegrees * std::numbers::pi / 180;
    const bool alongWidth = pad.width >= pad.height;
    const QPointF along = alongWidth ? QPointF(std::cos(turn), std::sin(turn))
                                     : QPointF(-std::sin(turn), std::cos(turn));
    const double half = std::max(pad.width, pad.height) / 2 + 2;
    const double wide = settings.runOnDepthShare * std::min(pad.width, pad.height);
    for (const double side : {-1.0, 1.0}) {
        const QPointF p = pad.centre + along * (side * half);
        if (depth.depth(int(std::floor(p.x())), int(std::floor(p.y()))) < wide)
            return false;
    }
    return true;
}

} // namespace

bool padIsSolid(const Pad &pad, const DepthMap &depth, const RecognitionSettings &settings)
{
    Pad inner = pad;
    inner.width = std::max(0.0, pad.width - 2);
    inner.height = std::max(0.0, pad.height - 2);
    inner.drill = pad.drill > 0 ? pad.drill + 2 : 0;
    std::int64_t all = 0;
    std::int64_t missing = 0;
    rasterisePad(inner, depth.width(), depth.height(),
                 [&](std::int32_t row, std::int32_t first, std::int32_t end) {
                     for (std::int32_t c = first; c < end; ++c) {
                         ++all;
                         missing += depth.isCopper(c, row) ? 0 : 1;
                     }
                 });
    return all > 0 && double(missing) * settings.solidInside <= double(all);
}

std::vector<Pad> findDrilledPads(const CopperRows &copper, const DepthMap &depth,
                                 const PadLimits &limits, int threads)
{
    const CopperRows holes = complementOf(copper);
    const RunComponents areas = findRunComponents(holes, true);
    std::vector<HoleArea> hole(areas.count);
    forEachRun(holes, [&](std::int32_t r, const PixelRun &run, std::size_t index) {
        HoleArea &h = hole[areas.component[index]];
        const std::int64_t n = run.end - run.first;
        h.pixels += n;
        h.sumX += double(n) * (run.first + run.end) / 2;
        h.sumY += double(n) * (r + 0.5);
        h.left = std::min(h.left, run.first);
        h.right = std::max(h.right, run.end);
        h.top = std::min(h.top, r);
        h.bottom = std::max(h.bottom, r + 1);
        h.open = h.open || run.first == 0 || run.end == copper.width() || r == 0 ||
                 r + 1 == copper.height();
    });

    // Round holes of a drill's size, then a pad fitted round each, the fits shared among the
    // threads.
    struct Drill
    {
        QPointF centre;
        double diameter;
    };
    std::vector<Drill> drills;
    for (const HoleArea &h : hole) {
        if (h.open)
            continue;
        const double diameter = 2 * std::sqrt(double(h.pixels) / std::numbers::pi);
        const double boxWidth = h.right - h.left;
        const double boxHeight = h.bottom - h.top;
        if (diameter < limits.minDrill || diameter > limits.maxDrill ||
            std::max(boxWidth, boxHeight) >
                limits.settings.drillAspect * std::min(boxWidth, boxHeight) + 1)
            continue;
        const double fill = double(h.pixels) / (boxWidth * boxHeight);
        if (fill < limits.settings.drillFillLow ||
            fill > (std::max(boxWidth, boxHeight) <= 6 ? 1.0 : limits.settings.drillFillHigh))
            continue; // not a disc
        const QPointF centre(h.sumX / double(h.pixels), h.sumY / double(h.pixels));
        if (depth.isCopper(int(centre.x()), int(centre.y())))
            continue; // a ring of holes round copper: a gap round a pad in a pour
        drills.push_back({centre, diameter});
    }
    std::vector<std::optional<Pad>> found(drills.size());
    forEachSlice(int(drills.size()), threads, [&](int begin, int end) {
        for (int k = begin; k < end; ++k) {
            const Drill &drill = drills[std::size_t(k)];
            const auto fit = fitPad(depth, drill.centre, limits.maxPad / 2, true, limits.settings);
            if (!fit || fit->explained < limits.settings.drilledExplained)
                continue;
            Pad pad = fit->pad;
            pad.drill = drill.diameter;
            if (std::min(pad.width, pad.height) < drill.diameter + 1 ||
                !withinLimits(pad, limits, limits.minPad) ||
                !padIsSolid(pad, depth, limits.settings))
                continue;
            pad.via = pad.shape == PadShape::Round && pad.width <= limits.maxVia;
            found[std::size_t(k)] = pad;
        }
    });
    std::vector<Pad> pads;
    for (const std::optional<Pad> &pad : found)
        if (pad)
            pads.push_back(*pad);
    return pads;
}

std::optional<Pad> findSurfacePad(const DepthMap &depth, QPointF start, double trackWidth,
                                  const PadLimits &limits)
{
    // A pad is at most four times as long as it is wide: rays need not look farther. Where
    // most of eight rays run on (crossing tracks), there is no pad to fit.
    const double inscribed = depth.depth(int(std::floor(start.x())), int(std::floor(start.y())));
    const double reach =
        std::min(limits.maxPad / 2 + 2, limits.settings.rowPadAspect * inscribed + 6);
    int ending = 0;
    for (int i = 0; i < 8; ++i) {
        const double angle = i * std::numbers::pi / 4;
        ending += distanceToEdge(depth, start, {std::cos(angle), std::sin(angle)}, reach) >= 0;
    }
    if (ending < limits.settings.padEndings)
        return std::nullopt;
    const auto fit = fitPad(depth, start, reach, false, limits.settings);
    if (!fit || fit->explained < limits.settings.surfaceExplained)
        return std::nullopt;
    const Pad &pad = fit->pad;
    // Copper going on past both ends of a turned pad, or of one too narrow or long to stand
    // alone, makes it a piece of track (between two bends, or between a pad and a via).
    if ((pad.angleDegrees != 0 || needsRow(pad, limits)) &&
        runsOnAtBothEnds(pad, depth, limits.settings))
        return std::nullopt;
    if (!withinLimits(pad, limits, limits.minRowPad) ||
        std::min(pad.width, pad.height) < limits.settings.padOverTrack * trackWidth ||
        !padIsSolid(pad, depth, limits.settings))
        return std::nullopt;
    return pad;
}

bool needsRow(const Pad &pad, const PadLimits &limits)
{
    // Rays reach padAspect half-widths and a little more from the middle of a lone pad.
    const double shorter = std::min(pad.width, pad.height);
    return pad.drill == 0 && !pad.via &&
           (shorter < limits.minPad ||
            std::max(pad.width, pad.height) > limits.settings.padAspect * shorter + 12);
}

QPointF offsetInPad(const Pad &pad, QPointF p)
{
    const QPointF d = p - pad.centre;
    if (pad.angleDegrees == 0)
        return d;
    const double turn = pad.angleDegrees * std::numbers::pi / 180;
    const double c = std::cos(turn);
    const double s = std::sin(turn);
    return {d.x() * c + d.y() * s, d.y() * c - d.x() * s};
}

double distanceOutside(const Pad &pad, QPointF p)
{
    const QPointF d = offsetInPad(pad, p);
    const double x = std::abs(d.x());
    const double y = std::abs(d.y());
    const double hw = pad.width / 2;
    const double hh = pad.height / 2;
    switch (pad.shape) {
    case PadShape::Round:
        return std::hypot(x, y) - hw;
    case PadShape::Rect:
        return x <= hw || y <= hh ? std::max(x - hw, y - hh) : std::hypot(x - hw, y - hh);
    case PadShape::Oblong: {
        const double r = std::min(hw, hh);
        const double along = std::max(0.0, (hw >= hh ? x : y) - std::abs(hw - hh));
        return std::hypot(along, hw >= hh ? y : x) - r;
    }
    }
    return 0;
}

bool padContains(const Pad &pad, QPointF p, double grow)
{
    const QPointF d = offsetInPad(pad, p);
    const double x = std::abs(d.x());
    const double y = std::abs(d.y());
    const double hw = pad.width / 2 + grow;
    const double hh = pad.height / 2 + grow;
    switch (pad.shape) {
    case PadShape::Round:
        return x * x + y * y <= hw * hw;
    case PadShape::Rect:
        return x <= hw && y <= hh;
    case PadShape::Oblong: {
        const double r = std::min(hw, hh);
        const double along = std::max(0.0, (hw >= hh ? x : y) - std::abs(hw - hh));
        const double across = hw >= hh ? y : x;
        return along * along + across * across <= r * r;
    }
    }
    return false;
}
