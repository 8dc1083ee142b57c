#pragma once

#include "KicadFootprint.h"
#include "ObjectBoards.h"

#include <QString>
#include <cstdint>
#include <vector>

// Boards laid out from real footprints: parts at 0, 90 and 45 degrees, tracks leaving their pads
// from whichever side has room, some with a 45 degree jog or a curve, ending at vias, and a pour
// with thermal reliefs round a row of pads. In pixels at the given resolution, the same every
// time for a seed.

// The footprints of common parts (SOIC, TSSOP, QFP, 0603/0805 chips, SOT-23, DIP, pin headers,
// an edge connector) picked from the KiCad library folder `root` for a seed. Throws
// std::runtime_error saying what is missing when the folder or a library in it is.
std::vector<Footprint> sampleFootprints(const QString &root, std::uint64_t seed);

struct RealBoardPlan
{
    double dotsPerInch = 600;
    double widthMm = 60; // the board grows down as far as its parts need
    std::uint64_t seed = 1;
};

TrueBoard realGeometryBoard(const std::vector<Footprint> &parts, const RealBoardPlan &plan);
