#pragma once

#include "formats/OutputFormat.h"

// An IPC-D-356A netlist, the test records of bare-board testers: a record for every pad and via
// with its net ("N/C" for none), position, size, hole and the side it can be reached from, in
// thousandths of a millimetre, y up from the picture's bottom-left corner. Tracks and pours are
// the nets' copper and make no record. It holds objects only, and the converter writes it for
// two sides, whose nets it knows.
const OutputFormat &ipc356Format();
