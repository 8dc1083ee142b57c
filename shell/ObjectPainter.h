#pragma once

#include "ObjectMarker.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <memory>
#include <vector>

class ObjectIndex;

// Draws the recognised objects over part of the view: see-through fills, nearly opaque lines, in
// colours of their own. The objects are marked (see ObjectMarker) in square tiles of the zoomed
// picture, which are kept while the objects and the zoom stay the same: a repaint while panning
// marks only what comes into view, and blends the marks over the view at once, so that
// overlapping strokes show no darker.
class ObjectPainter
{
public:
    // The fill colours, before they are blended over the picture.
    static QRgb trackColour();
    static QRgb padColour();
    static QRgb viaColour();

    // `target` (Format_RGB32) holds the view's pixels of `area` (pixels of the zoomed picture)
    // from its top left corner; the objects are blended over them.
    void paint(const std::shared_ptr<const ObjectIndex> &objects, double zoom, QRect area,
               QImage &target);
    // Drops the tiles and lets the objects go.
    void forget();
    qsizetype tileBytes() const;

private:
    struct Tile
    {
        QPoint index; // in tiles of the zoomed picture
        std::vector<std::uint8_t> marks;
        std::uint64_t lastUsed = 0;
    };

    const Tile &tileAt(QPoint index);

    ObjectMarker m_marker;
    std::shared_ptr<const ObjectIndex> m_objects; // the tiles show these
    double m_zoom = 0;                            // at this zoom
    std::vector<Tile> m_tiles;
    std::uint64_t m_uses = 0;
};
