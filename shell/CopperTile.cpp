#include "CopperTile.h"

#include "colour/AreaLabels.h"

#include <algorithm>
#include <bit>

namespace {

// Copper samples in a cell of up to four samples, from their bits.
constexpr quint8 bitsSet[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

} // namespace

QSize CopperTile::gridOf(QSize picture)
{
    return QSize((picture.width() + size - 1) / size, (picture.height() + size - 1) / size);
}

QRect CopperTile::areaOf(int index, QSize picture)
{
    const int columns = gridOf(picture).width();
    return QRect((index % columns) * size, (index / columns) * size, size, size) &
           QRect(QPoint(0, 0), picture);
}

namespace {

// One tile being made, row of samples by row of samples.
class TileMaker
{
public:
    TileMaker(QRect area, int sampleStep, std::size_t labelCount)
        : m_baseLevel(std::countr_zero(unsigned(sampleStep))),
          m_firstLevel(std::max(m_baseLevel, CopperTile::firstStoredLevel)),
          m_columns((area.width() + sampleStep - 1) / sampleStep),
          m_rows((area.height() + sampleStep - 1) / sampleStep),
          m_bits(std::size_t((m_columns + 63) / 64), 0)
    {
        m_tile.area = area;
        m_tile.finestLevel = exact() ? 0 : m_firstLevel;
        if (exact()) {
            m_tile.mask.assign(std::size_t(m_rows) * CopperTile::maskWords, 0);
            m_tile.labelCounts.assign(labelCount, 0);
        }
        m_counts[std::size_t(m_firstLevel)].assign(
            std::size_t(m_tile.levelWidth(m_firstLevel)) * m_tile.levelHeight(m_firstLevel), 0);
    }

    int columns() const { return m_columns; }

    // The labels of sample row j of the tile.
    void addRow(int j, const std::uint32_t *labels, std::uint32_t shownLabel)
    {
        for (int word = 0; word < int(m_bits.size()); ++word) {
            const std::uint32_t *label = labels + 64 * word;
            const int count = std::min(64, m_columns - 64 * word);
            quint64 copper = 0;
            if (shownLabel == 0) {
                for (int b = 0; b < count; ++b)
                    copper |= quint64(label[b] != 0) << b;
            } else {
                for (int b = 0; b < count; ++b)
                    copper |= quint64(label[b] == shownLabel) << b;
            }
            m_bits[std::size_t(word)] = copper;
            if (exact())
                for (int b = 0; b < count; ++b)
                    if (label[b] != 0)
                        ++m_tile.labelCounts[label[b]];
        }
        if (exact())
            std::copy(m_bits.begin(), m_bits.end(),
                      m_tile.mask.begin() + j * CopperTile::maskWords);
        // Cells of at most four samples across: the stored levels start at level 2.
        const int shift = m_firstLevel - m_baseLevel;
        const int cellSamples = 1 << shift;
        const quint64 cellMask = (quint64(1) << cellSamples) - 1;
        const int cellsPerRow = m_tile.levelWidth(m_firstLevel);
        quint32 *cells = m_counts[std::size_t(m_firstLevel)].data() + (j >> shift) * cellsPerRow;
        for (int cell = 0; cell < cellsPerRow; ++cell) {
            const int first = cell * cellSamples;
            cells[cell] += bitsSet[(m_bits[std::size_t(first / 64)] >> (first % 64)) & cellMask];
        }
    }

    CopperTile finish()
    {
        if (exact()) {
            qint64 copper = 0;
            for (std::size_t label = 1; label < m_tile.labelCounts.size(); ++label)
                copper += m_tile.labelCounts[label];
            m_tile.labelCounts[0] = qint64(m_columns) * m_rows - copper;
        }
        for (int level = m_firstLevel + 1; level < PicturePyramid::levelCount; ++level) {
            const std::vector<quint32> &finer = m_counts[std::size_t(level - 1)];
            const int finerWidth = m_tile.levelWidth(level - 1);
            const int width = m_tile.levelWidth(level);
            std::vector<quint32> &coarser = m_counts[std::size_t(level)];
            coarser.assign(std::size_t(width) * m_tile.levelHeight(level), 0);
            for (int y = 0; y < m_tile.levelHeight(level - 1); ++y)
                for (int x = 0; x < finerWidth; ++x)
                    coarser[std::size_t((y / 2) * width + x / 2)] +=
                        finer[std::size_t(y * finerWidth + x)];
        }
        for (int level = m_firstLevel; level < PicturePyramid::levelCount; ++level) {
            const std::vector<quint32> &copper = m_counts[std::size_t(level)];
            std::vector<quint8> &share = m_tile.coverage[std::size_t(level)];
            share.resize(copper.size());
            // A whole cell holds 4^shift samples; only cells cut by the picture's edge divide.
            const int shift = level - m_baseLevel;
            const int side = 1 << shift;
            const int width = m_tile.levelWidth(level);
            for (int y = 0; y < m_tile.levelHeight(level); ++y) {
                const int rows = std::min(side, m_rows - (y << shift));
                for (int x = 0; x < width; ++x) {
                    const int columns = std::min(side, m_columns - (x << shift));
                    const quint32 scaled = copper[std::size_t(y * width + x)] * 255;
                    const auto samples = quint32(rows * columns);
                    share[std::size_t(y * width + x)] = quint8(
                        rows == side && columns == side ? (scaled + samples / 2) >> (2 * shift)
                                                        : (scaled + samples / 2) / samples);
                }
            }
        }
        return std::move(m_tile);
    }

private:
    bool exact() const { return m_baseLevel == 0; }

    int m_baseLevel;
    int m_firstLevel;
    int m_columns; // samples in a row
    int m_rows;
    CopperTile m_tile;
    std::array<std::vector<quint32>, PicturePyramid::levelCount> m_counts; // copper per cell
    std::vector<quint64> m_bits; // the row being added, a bit a sample
};

} // namespace

std::vector<CopperTile> makeCopperTiles(const PicturePyramid::Level &picture, int firstTile,
                                        int count, const ColourMatcher &matcher,
                                        std::uint32_t shownLabel, int sampleStep,
                                        const SampledLabels *sampled, std::int64_t despecklePixels)
{
    static_assert(CopperTile::size % 64 == 0 && CopperTile::size % 32 == 0);
    const QSize size(picture.width, picture.height);
    const std::size_t labelCount = std::size_t(matcher.colours().size()) + 1;
    std::vector<TileMaker> makers;
    QRect run;
    for (int tile = firstTile; tile < firstTile + count; ++tile) {
        makers.emplace_back(CopperTile::areaOf(tile, size), sampleStep, labelCount);
        run |= CopperTile::areaOf(tile, size);
    }
    // The tiles share their rows; every tile but the last is a whole number of samples wide.
    const auto addRow = [&makers, shownLabel](int j, const std::uint32_t *labels) {
        for (TileMaker &maker : makers) {
            maker.addRow(j, labels, shownLabel);
            labels += maker.columns();
        }
    };
    if (sampleStep == 1 && (matcher.hasBackground() || despecklePixels > 0)) {
        // Against background colours or despeckled, a pixel is read with the picture around
        // it, as the run reads it; estimates take each sampled colour on its own.
        const QImage whole(static_cast<const uchar *>(picture.bits), picture.width, picture.height,
                           picture.stride, QImage::Format_BGR888);
        const std::vector<std::uint32_t> labels = areaLabels(whole, matcher, run, despecklePixels);
        for (int j = 0; j < run.height(); ++j)
            addRow(j, labels.data() + std::size_t(j) * std::size_t(run.width()));
    } else {
        const int columns = (run.width() + sampleStep - 1) / sampleStep;
        const int rows = (run.height() + sampleStep - 1) / sampleStep;
        std::vector<std::uint32_t> labels(static_cast<std::size_t>(columns), 0);
        std::vector<uchar> gathered(sampleStep == 1 || sampled ? 0 : std::size_t(3 * columns));
        for (int j = 0; j < rows; ++j) {
            if (sampled) {
                sampled->samples.labelRow(run.y() / sampleStep + j, run.x() / sampleStep, columns,
                                          sampled->colourLabels, labels.data());
            } else {
                const uchar *row = picture.row(run.y() + j * sampleStep) + 3 * run.x();
                if (sampleStep > 1) {
                    for (int i = 0; i < columns; ++i)
                        std::copy_n(row + 3 * i * sampleStep, 3, gathered.begin() + 3 * i);
                    row = gathered.data();
                }
                matcher.labelRow(row, columns, labels.data());
            }
            addRow(j, labels.data());
        }
    }
    std::vector<CopperTile> made;
    made.reserve(makers.size());
    for (TileMaker &maker : makers)
        made.push_back(maker.finish());
    return made;
}
