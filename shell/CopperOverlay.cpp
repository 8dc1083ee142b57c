#include "CopperOverlay.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int tileShift = 8;
static_assert(CopperTile::size == 1 << tileShift);

// Share of copper of a level-1 pixel: up to two by two mask bits, as many as the tile has.
quint8 levelOneShare(const CopperTile &tile, int x, int y)
{
    const int columns = std::min(2, tile.area.width() - 2 * x);
    const int rows = std::min(2, tile.area.height() - 2 * y);
    int copper = 0;
    for (int dy = 0; dy < rows; ++dy)
        for (int dx = 0; dx < columns; ++dx)
            copper += tile.isCopper(2 * x + dx, 2 * y + dy);
    const int pixels = columns * rows;
    return quint8((copper * 255 + pixels / 2) / pixels);
}

// Eight mask bits as eight shares, 255 for a set bit (little-endian: bit b is byte b).
const std::array<quint64, 256> &bitShares()
{
    static const std::array<quint64, 256> table = [] {
        std::array<quint64, 256> shares{};
        for (std::size_t bits = 0; bits < shares.size(); ++bits)
            for (int b = 0; b < 8; ++b)
                if ((bits >> b) & 1)
                    shares[bits] |= quint64(0xff) << (8 * b);
        return shares;
    }();
    return table;
}

// Eight mask bits as the copper counts of the four bit pairs, a byte each.
const std::array<quint32, 256> &pairCounts()
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> counts{};
        for (std::size_t bits = 0; bits < counts.size(); ++bits)
            for (int pair = 0; pair < 4; ++pair)
                counts[bits] |= quint32(((bits >> (2 * pair)) & 1) + ((bits >> (2 * pair + 1)) & 1))
                                << (8 * pair);
        return counts;
    }();
    return table;
}

unsigned maskByte(const quint64 *words, int firstBit)
{
    return unsigned(words[firstBit / 64] >> (firstBit % 64)) & 0xff;
}

void levelZeroRow(const CopperTile &tile, int y, int x, int count, quint8 *out)
{
    const quint64 *words = tile.mask.data() + y * CopperTile::maskWords;
    const auto single = [words](int column) {
        return quint8((words[column / 64] >> (column % 64)) & 1 ? 255 : 0);
    };
    int i = 0;
    for (; i < count && (x + i) % 8 != 0; ++i)
        out[i] = single(x + i);
    for (; i + 8 <= count; i += 8)
        std::memcpy(out + i, &bitShares()[maskByte(words, x + i)], 8);
    for (; i < count; ++i)
        out[i] = single(x + i);
}

// Level-1 pixels from two mask rows, four at a time where they have all four pixels.
void levelOneRow(const CopperTile &tile, int y, int x, int count, quint8 *out)
{
    static constexpr quint8 shareOfFour[5] = {0, 64, 128, 191, 255};
    const bool lastRowHalf = 2 * y + 1 >= tile.area.height();
    const int wholeEnd = lastRowHalf ? x : std::min(x + count, tile.area.width() / 2);
    const quint64 *upper = tile.mask.data() + 2 * y * CopperTile::maskWords;
    const quint64 *lower = lastRowHalf ? upper : upper + CopperTile::maskWords;
    int i = x;
    for (; i < wholeEnd && i % 4 != 0; ++i)
        out[i - x] = levelOneShare(tile, i, y);
    for (; i + 4 <= wholeEnd; i += 4) {
        const quint32 counts =
            pairCounts()[maskByte(upper, 2 * i)] + pairCounts()[maskByte(lower, 2 * i)];
        for (int k = 0; k < 4; ++k)
            out[i - x + k] = shareOfFour[(counts >> (8 * k)) & 0xff];
    }
    for (; i < x + count; ++i)
        out[i - x] = levelOneShare(tile, i, y);
}

void tileRow(const CopperTile &tile, int level, int y, int x, int count, quint8 *out)
{
    if (level < tile.finestLevel) {
        // An estimate seen closer than it holds: its finest pixels, enlarged.
        const int shift = tile.finestLevel - level;
        const int width = tile.levelWidth(tile.finestLevel);
        const quint8 *row =
            tile.coverage[std::size_t(tile.finestLevel)].data() + (y >> shift) * width;
        for (int i = 0; i < count; ++i)
            out[i] = row[(x + i) >> shift];
    } else if (level >= CopperTile::firstStoredLevel) {
        const int width = tile.levelWidth(level);
        std::memcpy(out, tile.coverage[std::size_t(level)].data() + y * width + x,
                    std::size_t(count));
    } else if (level == 1) {
        levelOneRow(tile, y, x, count, out);
    } else {
        levelZeroRow(tile, y, x, count, out);
    }
}

} // namespace

void CopperOverlay::reset(QSize pictureSize)
{
    m_picture = pictureSize;
    m_grid = CopperTile::gridOf(pictureSize);
    m_tiles.clear();
    m_tiles.resize(std::size_t(m_grid.width()) * std::size_t(m_grid.height()));
    m_countedGeneration = -1;
    m_countedTiles = 0;
    m_counts.clear();
}

void CopperOverlay::beginGeneration(int generation, int labelCount)
{
    m_countedGeneration = generation;
    m_countedTiles = 0;
    m_counts.assign(std::size_t(labelCount), 0);
}

QRect CopperOverlay::tileArea(int index) const
{
    return CopperTile::areaOf(index, m_picture);
}

QRect CopperOverlay::tilesOver(QRect pictureArea) const
{
    const QRect area = pictureArea & QRect(QPoint(0, 0), m_picture);
    if (area.isEmpty())
        return {};
    return QRect(QPoint(area.left() >> tileShift, area.top() >> tileShift),
                 QPoint(area.right() >> tileShift, area.bottom() >> tileShift));
}

bool CopperOverlay::store(int generation, std::shared_ptr<const CopperTile> tile)
{
    const int index =
        (tile->area.y() >> tileShift) * m_grid.width() + (tile->area.x() >> tileShift);
    Held &held = m_tiles[std::size_t(index)];
    if (held.tile &&
        (held.generation > generation ||
         (held.generation == generation && held.tile->finestLevel <= tile->finestLevel)))
        return false;
    if (generation == m_countedGeneration && tile->finestLevel == 0 &&
        tile->labelCounts.size() == m_counts.size()) {
        for (std::size_t label = 0; label < m_counts.size(); ++label)
            m_counts[label] += tile->labelCounts[label];
        ++m_countedTiles;
    }
    held = {generation, std::move(tile)};
    return true;
}

bool CopperOverlay::isCurrent(QRect tiles, int generation) const
{
    for (int row = tiles.top(); row <= tiles.bottom(); ++row)
        for (int column = tiles.left(); column <= tiles.right(); ++column)
            if (m_tiles[std::size_t(row * m_grid.width() + column)].generation != generation)
                return false;
    return true;
}

void CopperOverlay::coverageRow(int level, int y, int x, int count, quint8 *out) const
{
    const int shift = tileShift - level; // level pixels a tile side, as a power of two
    const int gridRow = y >> shift;
    const int rowInTile = y - (gridRow << shift);
    while (count > 0) {
        const int column = x >> shift;
        const int first = x - (column << shift);
        const Held &held = m_tiles[std::size_t(gridRow * m_grid.width() + column)];
        const int span = std::min(count, (1 << shift) - first);
        if (held.tile)
            tileRow(*held.tile, level, rowInTile, first, span, out);
        else
            std::memset(out, 0, std::size_t(span));
        out += span;
        x += span;
        count -= span;
    }
}

std::optional<std::vector<qint64>> CopperOverlay::labelCounts(int generation) const
{
    if (generation != m_countedGeneration || m_countedTiles != tileCount())
        return std::nullopt;
    return m_counts;
}

qsizetype CopperOverlay::tileBytes() const
{
    qsizetype bytes = 0;
    for (const Held &held : m_tiles) {
        if (!held.tile)
            continue;
        bytes += qsizetype(sizeof(CopperTile) + held.tile->mask.size() * sizeof(quint64) +
                           held.tile->labelCounts.size() * sizeof(qint64));
        for (const auto &level : held.tile->coverage)
            bytes += qsizetype(level.size());
    }
    return bytes;
}
