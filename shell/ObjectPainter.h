#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

class ObjectIndex;

// Draws recognised objects over part of the view, placed as the picture's pixels are: tracks as
// see-through round-capped strokes of their width with a thin centre line, pads as their shape
// with an outline, drills as circles, vias in colours of their own. Every object is first marked
// in a plane of one byte a view pixel, which is then blended over the view at once: overlapping
// strokes show no darker, and far out, where objects shrink to a pixel or two, a paint costs
// little more than a pass over the area. Lines, outlines and drills are left out where they
// would be too small to tell apart.
class ObjectPainter
{
public:
    // The fill colours, before they are blended over the picture.
    static QRgb trackColour();
    static QRgb padColour();
    static QRgb viaColour();

    // `target` (Format_RGB32) holds the view's pixels of `area` (pixels of the zoomed picture)
    // from its top left corner; the objects are blended over them.
    void paint(const ObjectIndex &objects, double zoom, QRect area, QImage &target);

private:
    std::vector<std::uint8_t> m_plane;   // one paint's marks, kept between paints
    std::vector<std::uint32_t> m_inView; // the objects of one paint
};
