#pragma once

#include <cstdint>

// Takes out of a block of labelled rows (0 = not copper) what a person reads as flaws of the scan:
// copper areas of at most `pixels` pixels (pixels that touch at a corner belong together, as a
// thin diagonal track does), then holes in copper of at most `pixels` pixels (pixels that touch
// at a side only) that do not reach the block's edge; each row of a hole takes the label of the
// copper left of it.
// An area that reaches past the block may be larger than the block shows: a pixel's result holds
// for the whole picture once the block reaches speckReach(pixels) rows and columns beyond it, or
// the picture's edge.
void removeSpecks(std::uint32_t *labels, int width, int height, std::int64_t pixels);

// See removeSpecks: a hole next to a pixel may be joined by specks taken out beside it, so twice
// the size of an area, and a pixel more on each side.
constexpr int speckReach(std::int64_t pixels)
{
    return pixels <= 0 ? 0 : int(2 * pixels + 2);
}
