#pragma once

#include "shapes/CopperRows.h"
#include "sides/SideTransform.h"

// The copper of the mirrored bottom picture laid onto the top picture, `width` x `height`: a
// pixel is copper when the bottom pixel under its centre is.
CopperRows warpCopper(const CopperRows &bottom, const SideTransform &transform, std::int32_t width,
                      std::int32_t height);

// The copper mirrored left to right, as the picture mirrored would give it.
CopperRows mirroredLeftToRight(const CopperRows &copper);
