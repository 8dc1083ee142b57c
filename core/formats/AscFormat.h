#pragma once

#include "formats/OutputFormat.h"

// PADS ASCII in mils: a numbered two-corner line item per track.
const OutputFormat &ascFormat();
