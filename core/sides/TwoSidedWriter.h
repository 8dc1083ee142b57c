#pragma once

#include "formats/OutputFormat.h"
#include "sides/TwoSidedBoard.h"

#include <functional>
#include <string>

// Takes records as they are made, and empties its argument.
using RecordSink = std::function<void(std::string &)>;

// Writes a two-sided board as one file of a format that holds objects and polygons: the top's
// copper on the top copper layer, the bottom's on the bottom one, through-hole pads and vias on
// both, each with its net. Returns how many objects and polygons were written.
std::int64_t writeTwoSidedBoard(const TwoSidedBoard &board, const OutputFormat &format,
                                std::int32_t dotsPerInch, const RecordSink &sink);

// Writes the two copper sides as a file each; the pads and vias with a hole are on both.
std::int64_t writeTwoSidedLayers(const TwoSidedBoard &board, const OutputFormat &format,
                                 std::int32_t dotsPerInch, const RecordSink &topSink,
                                 const RecordSink &bottomSink);
