#pragma once

#include "formats/OutputFormat.h"

// A KiCad board (S-expression version 20211014, which KiCad 6 and every later version open) in
// millimetres with six decimals, y down from the picture's top-left corner: a filled graphic
// polygon of width 0 per polygon, holes joined to the outline by bridges as KiCad stores filled
// areas, or a filled graphic rectangle per rectangle. Objects: tracks as track segments, vias as
// vias, each other pad in a footprint of its own, pours as zones filled as found; the rest as
// filled polygons.
const OutputFormat &kicadFormat();
