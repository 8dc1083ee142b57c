#pragma once

#include <cstdint>
#include <vector>

// Shapes in picture pixels: x to the right, y down, (0, 0) the picture's top-left corner.
// Pixel (c, r) covers [c, c + 1) x [r, r + 1); shape edges lie on pixel boundaries.

// One run of a list item's pixels in one row: columns [first, end). Written as one track.
struct TrackShape
{
    std::int32_t row;
    std::int32_t first;
    std::int32_t end;
    std::uint32_t item; // index in the colour list

    friend bool operator==(const TrackShape &, const TrackShape &) = default;
};

// The pixels [left, right) x [top, bottom).
struct RectShape
{
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;

    friend bool operator==(const RectShape &, const RectShape &) = default;
};

// A pixel corner.
struct GridPoint
{
    std::int32_t x;
    std::int32_t y;

    friend bool operator==(const GridPoint &, const GridPoint &) = default;
};

// A closed outline along pixel edges: the last point joins the first. Every edge is horizontal
// or vertical and has a length; no point lies on the straight line through its two neighbours.
// Where two pixels of the area (or of the hole) meet only at a corner, the contour passes
// through that corner twice; it never crosses itself.
using Contour = std::vector<GridPoint>;

// One copper area: pixels joined by their sides (pixels that meet only at a corner are two areas,
// while non-copper pixels that meet at a corner belong to the same hole). The outline has a
// positive area by the shoelace formula in these y-down coordinates (the sum of
// x[i] * y[i+1] - x[i+1] * y[i]), each hole a negative one. Holes lie inside the outline and share
// no point with it or with each other.
struct PolygonShape
{
    Contour outline;
    std::vector<Contour> holes;
};

// Twice the signed area of a contour by the shoelace formula (y down), exact.
inline std::int64_t doubledArea(const Contour &contour)
{
    std::int64_t sum = 0;
    for (std::size_t i = 0, n = contour.size(); i < n; ++i) {
        const GridPoint &a = contour[i];
        const GridPoint &b = contour[(i + 1) % n];
        sum += std::int64_t(a.x) * b.y - std::int64_t(b.x) * a.y;
    }
    return sum;
}
