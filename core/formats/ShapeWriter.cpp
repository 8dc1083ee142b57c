#include "formats/ShapeWriter.h"

#include <stdexcept>

namespace {

[[noreturn]] void notHeld(const char *kind)
{
    throw std::logic_error(std::string("this format holds no ") + kind);
}

} // namespace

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

void ShapeWriter::trackSegment(std::string &, const TrackSegment &)
{
    notHeld("track segments");
}

void ShapeWriter::pad(std::string &, const Pad &)
{
    notHeld("pads");
}
