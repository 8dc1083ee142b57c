#pragma once

#include "formats/OutputFormat.h"

// "PCB FILE 4": a track record (FT) per track, or a fill record (FF) per rectangle; objects as
// tracks of their own widths, pad (FP) and via (FV) records, and fills for the rest.
const OutputFormat &pcbFormat();
