#pragma once

#include "formats/OutputFormat.h"

// "PCB FILE 4": a track record (FT) per track.
const OutputFormat &pcbFormat();
