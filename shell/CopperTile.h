#pragma once

#include "PicturePyramid.h"
#include "SampledColours.h"
#include "colour/ColourMatcher.h"

#include <QRect>
#include <QSize>
#include <array>
#include <cstdint>
#include <vector>

// What the copper overlay shows of one square of the picture: which of its pixels the colour
// list makes copper, and for the coarser pyramid levels the share of copper in each of their
// pixels. A tile made from every pixel is exact; one made from sampled pixels is an estimate,
// valid from a coarser level up, that shows a change at once while the exact tile is made.
struct CopperTile
{
    static constexpr int size = 256; // picture pixels a side; a multiple of 2^(levelCount - 1)
    static constexpr int maskWords = size / 64; // per mask row
    static constexpr int firstStoredLevel = 2;  // levels 0 and 1 are read from the mask

    QRect area;          // the picture pixels it covers
    int finestLevel = 0; // 0 when exact, else the finest level the estimate holds
    // Exact tiles: bit x % 64 of word x / 64 of row y is pixel (x, y) of the area.
    std::vector<quint64> mask;
    // Share of copper from 0 to 255 per pixel of a level, for the levels from
    // max(finestLevel, firstStoredLevel) up.
    std::array<std::vector<quint8>, PicturePyramid::levelCount> coverage;
    // Exact tiles: pixels per label of the colour list (0 = not copper).
    std::vector<qint64> labelCounts;

    // The grid of tiles over a picture, and the picture pixels of the tile at an index (row by
    // row) of that grid.
    static QSize gridOf(QSize picture);
    static QRect areaOf(int index, QSize picture);

    int levelWidth(int level) const { return (area.width() + (1 << level) - 1) >> level; }
    int levelHeight(int level) const { return (area.height() + (1 << level) - 1) >> level; }
    bool isCopper(int x, int y) const
    {
        return (mask[std::size_t(y * maskWords + x / 64)] >> (x % 64)) & 1;
    }
};

// Makes `count` tiles side by side in a row of the grid, from tile index `firstTile` on: labels
// their pixels with the matcher or, with sampleStep > 1 (a power of two, at most 32), one pixel
// of every sampleStep x sampleStep. Sampled rows are read once across all the tiles. shownLabel 0
// shows every copper pixel, k those of list item k - 1 alone. `sampled`, of sampleStep and the
// matcher's labels, gives the samples' labels at once. Exact tiles are despeckled as RowMatcher
// despeckles; estimates are not.
std::vector<CopperTile> makeCopperTiles(const PicturePyramid::Level &picture, int firstTile,
                                        int count, const ColourMatcher &matcher,
                                        std::uint32_t shownLabel, int sampleStep,
                                        const SampledLabels *sampled = nullptr,
                                        std::int64_t despecklePixels = 0);
