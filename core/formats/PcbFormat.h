#pragma once

#include "formats/OutputFormat.h"

// "PCB FILE 4": a track record (FT) per track, or a fill record (FF) per rectangle.
const OutputFormat &pcbFormat();
