#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

class PicturePyramid;

// Draws part of the view: zoomed in, every picture pixel a sharp square; zoomed out, smoothly
// reduced (bilinear from the pyramid level at or just above the zoom, so never more than
// halved). Rows whose pyramid strip is not made yet are sampled from the picture meanwhile.
class ViewRenderer
{
public:
    explicit ViewRenderer(const PicturePyramid &pyramid);

    // `area` is in pixels of the zoomed picture; fills area.size() pixels of `target`
    // (Format_RGB32) from its top left corner.
    void render(double zoom, QRect area, QImage &target) const;

    // The pyramid level drawn at a zoom.
    static int levelFor(double zoom);

private:
    using Packed = std::uint64_t; // blue, green, red: 16 bits each, values 0 to 255

    struct Tap
    {
        int left;
        int right;
        int weight; // of the right pixel, 0 to 256
    };

    void renderEnlarged(double zoom, QRect area, QImage &target) const;
    void renderReduced(double zoom, QRect area, QImage &target) const;
    // The level's row from column `first` on into `out`.
    void expandRow(int level, int y, int first, int count, Packed *out) const;
    QRgb shade(Packed pixel) const;

    const PicturePyramid &m_pyramid;
};
