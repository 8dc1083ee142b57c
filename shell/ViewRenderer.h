#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

class CopperOverlay;
class PicturePyramid;

// Draws part of the view: zoomed in, every picture pixel a sharp square; zoomed out, smoothly
// reduced (bilinear from the pyramid level at or just above the zoom, so never more than
// halved); the copper overlay's shares blended over it in the same way. Rows whose pyramid
// strip is not made yet are sampled from the picture meanwhile.
class ViewRenderer
{
public:
    // overlay: null when it is not shown. restDimmed: darken what is not copper.
    ViewRenderer(const PicturePyramid &pyramid, const CopperOverlay *overlay, bool restDimmed);

    // `area` is in pixels of the zoomed picture; fills area.size() pixels of `target`
    // (Format_RGB32) from its top left corner.
    void render(double zoom, QRect area, QImage &target) const;

    // The pyramid level drawn at a zoom.
    static int levelFor(double zoom);

private:
    using Packed = std::uint64_t; // blue, green, red, share: 16 bits each, values 0 to 255

    struct Tap
    {
        int left;
        int right;
        int weight; // of the right pixel, 0 to 256
    };

    void renderEnlarged(double zoom, QRect area, QImage &target) const;
    void renderReduced(double zoom, QRect area, QImage &target) const;
    // The level's row from column `first` on, with the overlay's shares, into `out`.
    void expandRow(int level, int y, int first, int count, Packed *out) const;
    QRgb shade(Packed pixel) const;

    const PicturePyramid &m_pyramid;
    const CopperOverlay *m_overlay;
    bool m_restDimmed;
    mutable std::vector<quint8> m_shares;
};
