#pragma once

#include <QRect>
#include <cstdint>
#include <vector>

class ObjectIndex;

// What a view pixel shows of the recognised objects; later marks cover earlier ones.
enum ObjectMark : std::uint8_t
{
    Bare,
    TrackFill,
    PadFill,
    ViaFill,
    CentreLine,
    PadEdge,
    ViaEdge,
    objectMarkCount
};

// Marks the recognised objects over part of the view, placed as the picture's pixels are: a
// pixel is marked when its centre lies in an object's shape. Tracks are round-capped strokes of
// their width with a centre line, pads their shape with an outline, drills circles. Lines,
// outlines and drills are left out where they would be too small to tell apart, and nothing is
// thinner than a pixel: far out, a track is still a line and a pad still a dot.
class ObjectMarker
{
public:
    // `area` is in pixels of the picture zoomed by `zoom`; `marks` holds a byte for each of its
    // pixels, row by row, all Bare.
    void mark(const ObjectIndex &objects, double zoom, QRect area, std::uint8_t *marks);

private:
    std::vector<std::uint32_t> m_inView; // the objects of one area, kept between areas
};
