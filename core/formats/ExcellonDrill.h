#pragma once

#include "formats/ShapeWriter.h"

#include <QPointF>
#include <string>
#include <vector>

struct DrillHole
{
    QPointF centre; // picture pixels
    double diameter = 0;
};

// An Excellon drill file of plated holes, in millimetres, y up from the picture's bottom-left
// corner as in the Gerber files: a tool for each diameter (to 10 um), smallest first.
std::string excellonDrill(const std::vector<DrillHole> &holes, const OutputSettings &settings);
