#pragma once

#include "formats/OutputFormat.h"

// Gerber RS-274X with X2 attributes, in millimetres with six decimals, y up from the picture's
// bottom-left corner: a region per rectangle, or per polygon with its holes as clear regions
// drawn after it. Objects: tracks drawn with circles of their widths, pads flashed with their
// shapes, drills as the apertures' holes, sizes to 1 um; each with its X2 aperture function.
const OutputFormat &gerberFormat();
