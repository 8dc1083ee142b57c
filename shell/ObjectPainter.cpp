#include "ObjectPainter.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Tiles of this many view pixels a side, and as many as cover a large screen about twice over
// (10 MiB when all hold objects).
constexpr int tileSize = 128;
constexpr std::size_t maxTiles = 160;

struct Ink
{
    QRgb colour;
    int alpha; // of 256
};

// Fills see-through, lines nearly opaque; tracks blue, pads green, vias violet: none of them is
// the overlay's magenta, nor a usual colour of copper or board.
constexpr std::array<Ink, objectMarkCount> inks = {{
    {0, 0},
    {qRgb(0, 190, 255), 170},
    {qRgb(140, 255, 0), 170},
    {qRgb(190, 90, 255), 170},
    {qRgb(0, 30, 120), 235},
    {qRgb(0, 80, 0), 235},
    {qRgb(80, 0, 140), 235},
}};

// The inks ready to blend: what stays of the pixel under them (of 256), and what they add to
// its red and blue, and to its green. Bare keeps the pixel whole, so that a stretch with any
// mark in it is blended without a branch a pixel.
struct Blend
{
    quint32 keep;
    quint32 redBlue;
    quint32 green;
};

constexpr std::array<Blend, objectMarkCount> blends = [] {
    std::array<Blend, objectMarkCount> table{};
    for (std::size_t mark = 0; mark < table.size(); ++mark) {
        const auto alpha = quint32(inks[mark].alpha);
        table[mark] = {256 - alpha, (inks[mark].colour & 0xff00ff) * alpha,
                       (inks[mark].colour & 0x00ff00) * alpha};
    }
    return table;
}();

QRgb blend(QRgb under, const Blend &ink)
{
    const quint32 redBlue = (((under & 0xff00ff) * ink.keep + ink.redBlue) >> 8) & 0xff00ff;
    const quint32 green = (((under & 0x00ff00) * ink.keep + ink.green) >> 8) & 0x00ff00;
    return 0xff000000u | redBlue | green;
}

} // namespace

QRgb ObjectPainter::trackColour()
{
    return inks[TrackFill].colour;
}

QRgb ObjectPainter::padColour()
{
    return inks[PadFill].colour;
}

QRgb ObjectPainter::viaColour()
{
    return inks[ViaFill].colour;
}

void ObjectPainter::forget()
{
    m_objects.reset();
    m_tiles.clear();
    m_tiles.shrink_to_fit();
}

qsizetype ObjectPainter::tileBytes() const
{
    qsizetype bytes = 0;
    for (const Tile &tile : m_tiles)
        bytes += qsizetype(sizeof(Tile) + tile.marks.capacity());
    return bytes;
}

const ObjectPainter::Tile &ObjectPainter::tileAt(QPoint index)
{
    ++m_uses;
    for (Tile &tile : m_tiles) {
        if (tile.index == index) {
            tile.lastUsed = m_uses;
            return tile;
        }
    }
    if (m_tiles.size() >= maxTiles)
        m_tiles.erase(std::min_element(
            m_tiles.begin(), m_tiles.end(),
            [](const Tile &one, const Tile &other) { return one.lastUsed < other.lastUsed; }));
    Tile &tile = m_tiles.emplace_back();
    tile.index = index;
    tile.lastUsed = m_uses;
    tile.marks.assign(std::size_t(tileSize) * tileSize, Bare);
    m_marker.mark(*m_objects, m_zoom, QRect(index * tileSize, QSize(tileSize, tileSize)),
                  tile.marks.data());
    if (std::all_of(tile.marks.begin(), tile.marks.end(),
                    [](std::uint8_t mark) { return mark == Bare; }))
        tile.marks = {}; // nothing to blend, nor to keep
    return tile;
}

void ObjectPainter::paint(const std::shared_ptr<const ObjectIndex> &objects, double zoom,
                          QRect area, QImage &target)
{
    if (objects != m_objects || zoom != m_zoom) {
        forget();
        m_objects = objects;
        m_zoom = zoom;
    }
    if (!m_objects || area.isEmpty())
        return;
    const QRect tiles(QPoint(area.left() / tileSize, area.top() / tileSize),
                      QPoint(area.right() / tileSize, area.bottom() / tileSize));
    for (int tileRow = tiles.top(); tileRow <= tiles.bottom(); ++tileRow) {
        for (int tileColumn = tiles.left(); tileColumn <= tiles.right(); ++tileColumn) {
            const Tile &tile = tileAt(QPoint(tileColumn, tileRow));
            if (tile.marks.empty())
                continue;
            const QRect tileArea(tile.index * tileSize, QSize(tileSize, tileSize));
            const QRect part = tileArea & area;
            const int width = part.width();
            for (int y = part.top(); y <= part.bottom(); ++y) {
                const std::uint8_t *marks = tile.marks.data() +
                                            std::size_t(y - tileArea.top()) * tileSize +
                                            std::size_t(part.left() - tileArea.left());
                auto *out = reinterpret_cast<QRgb *>(target.scanLine(y - area.top())) +
                            (part.left() - area.left());
                int x = 0;
                while (x < width) {
                    // Bare stretches go eight pixels at a time.
                    std::uint64_t eight = 0;
                    if (x + 8 <= width) {
                        std::memcpy(&eight, marks + x, 8);
                        if (eight == 0) {
                            x += 8;
                            continue;
                        }
                    }
                    const int end = std::min(width, x + 8);
                    for (; x < end; ++x)
                        out[x] = blend(out[x], blends[marks[x]]);
                }
            }
        }
    }
}
