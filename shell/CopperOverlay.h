#pragma once

#include "CopperTile.h"

#include <QRect>
#include <QSize>
#include <memory>
#include <optional>
#include <vector>

// The copper overlay's tiles as the view draws them. Tiles arrive from passes; each pass has a
// generation, higher for later passes. Used on the view's thread only.
class CopperOverlay
{
public:
    // Drops every tile; the grid covers a picture of this size.
    void reset(QSize pictureSize);
    // A new pass begins: its exact tiles are counted from now on.
    void beginGeneration(int generation, int labelCount);

    int tileCount() const { return int(m_tiles.size()); }
    QSize grid() const { return m_grid; }
    QRect tileArea(int index) const;
    // Indexes of the tiles that hold part of a picture area.
    QRect tilesOver(QRect pictureArea) const;

    // Keeps a tile unless the one held is of a later pass, or of the same pass and finer.
    bool store(int generation, std::shared_ptr<const CopperTile> tile);
    bool isCurrent(QRect tiles, int generation) const;

    // The shares of copper (0 to 255) of `count` pixels of a row of a pyramid level, from
    // column x. Tiles not made yet show none; an estimate fills in below its finest level.
    void coverageRow(int level, int y, int x, int count, quint8 *out) const;

    // Pixels per label over the whole picture, once every tile of the generation is exact.
    std::optional<std::vector<qint64>> labelCounts(int generation) const;

    qsizetype tileBytes() const;

private:
    struct Held
    {
        int generation = -1;
        std::shared_ptr<const CopperTile> tile;
    };

    QSize m_picture;
    QSize m_grid;
    std::vector<Held> m_tiles;
    int m_countedGeneration = -1;
    int m_countedTiles = 0;
    std::vector<qint64> m_counts;
};
