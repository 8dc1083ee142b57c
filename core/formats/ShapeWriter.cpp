#include "formats/ShapeWriter.h"

#include "objects/ArcGeometry.h"

#include <cmath>
#include <stdexcept>

namespace {

[[noreturn]] void notHeld(const char *kind)
{
    throw std::logic_error(std::string("this format holds no ") + kind);
}

} // namespace

bool standsUpright(const Pad &pad)
{
    const double quarterTurns = pad.angleDegrees / 90;
    return pad.shape == PadShape::Round || quarterTurns == std::round(quarterTurns);
}

double counterclockwiseTurn(const Pad &pad)
{
    const double turn = std::fmod(-pad.angleDegrees, 180);
    return turn < 0 ? turn + 180 : turn + 0.0; // never -0
}

QSizeF uprightPadSize(const Pad &pad)
{
    if (pad.shape == PadShape::Round)
        return {pad.width, pad.height};
    const double quarterTurns = pad.angleDegrees / 90;
    if (quarterTurns != std::round(quarterTurns))
        throw std::logic_error("a pad turned by other than quarter turns cannot stand upright");
    const bool across = std::fmod(std::abs(quarterTurns), 2) == 1;
    return across ? QSizeF(pad.height, pad.width) : QSizeF(pad.width, pad.height);
}

void ShapeWriter::track(std::string &, const TrackShape &)
{
    notHeld("tracks");
}

void ShapeWriter::rect(std::string &, const RectShape &)
{
    notHeld("rectangles");
}

void ShapeWriter::polygon(std::string &, const PolygonShape &)
{
    notHeld("polygons");
}

void ShapeWriter::pour(std::string &out, const PolygonShape &area)
{
    polygon(out, area);
}

void ShapeWriter::trackSegment(std::string &, const TrackSegment &)
{
    notHeld("track segments");
}

void ShapeWriter::trackArc(std::string &out, const TrackArc &arc)
{
    for (const TrackSegment &piece : arcPieces(arc, 0.25))
        trackSegment(out, piece);
}

void ShapeWriter::pad(std::string &, const Pad &)
{
    notHeld("pads");
}

void ShapeWriter::footprint(std::string &out, std::span<const Pad> pads)
{
    for (const Pad &each : pads)
        pad(out, each);
}

std::string netName(std::int32_t number)
{
    return "N" + std::to_string(number);
}
