#pragma once

#include "formats/OutputFormat.h"
#include "sides/TwoSidedBoard.h"

#include <functional>
#include <string>

// Writes a two-sided board as one file of a format that holds objects and polygons: the top's
// copper on the top copper layer, the bottom's on the bottom one, through-hole pads and vias on
// both. `sink` takes the records as they are made (and empties its argument); returns how many
// objects and polygons were written.
std::int64_t writeTwoSidedBoard(const TwoSidedBoard &board, const OutputFormat &format,
                                std::int32_t xres, std::int32_t yres,
                                const std::function<void(std::string &)> &sink);
