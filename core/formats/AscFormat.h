#pragma once

#include "formats/OutputFormat.h"

// PADS ASCII in mils: a numbered line item per shape, an open two-corner line per track or a
// closed copper piece per rectangle.
const OutputFormat &ascFormat();
