/*
 * Builds a grid over a picture and answers which tracks and pads may show in an area of it. The
 * constructor does all the work once: it picks a cell size, turns the bounds of each object into a
 * range of cells, and packs the lists of all cells into one array. Queries go through the same
 * conversion from bounds to cells, so an object and an area that overlap on the picture share at
 * least one cell. Results are by cell, not by exact shape, so a caller may get objects that lie
 * just beside its area.
 */
#include "ObjectIndex.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// A grid of about this many cells at most: small enough to build at once, fine enough that a
// view zoomed in visits few objects beside those it shows.
constexpr qint64 maxCells = 4096;
constexpr int minCellSize = 64;

} // namespace

ObjectIndex::ObjectIndex(std::vector<TrackSegment> tracks, std::vector<Pad> pads, QSize picture)
    : m_tracks(std::move(tracks)), m_pads(std::move(pads))
{
    // Kept as long as they are shown: no room to grow.
    m_tracks.shrink_to_fit();
    m_pads.shrink_to_fit();
    m_viaCount =
        std::count_if(m_pads.begin(), m_pads.end(), [](const Pad &pad) { return pad.via; });
    m_cellSize = minCellSize;
    const auto cellsAcross = [&](int length) {
        return std::max(1, (length + m_cellSize - 1) / m_cellSize);
    };
    // Doubles the cell size until the grid fits; cellsAcross reads the member anew on each turn. A
    // 10000 by 8000 picture goes from 157 x 125 cells of 64 to 79 x 63 of 128, still too many, and
    // stops at 40 x 32 of 256.
    while (qint64(cellsAcross(picture.width())) * cellsAcross(picture.height()) > maxCells)
        m_cellSize *= 2;
    m_grid = QSize(cellsAcross(picture.width()), cellsAcross(picture.height()));

    // Counted first, then filled: one list for all the cells.
    const auto objectCount = std::uint32_t(m_tracks.size() + m_pads.size());
    // Kept for both passes, which must agree on the cells of each object. Tracks come first, then
    // pads, and that position is the object's number from here on.
    std::vector<QRect> cells(objectCount);
    for (std::uint32_t t = 0; t < m_tracks.size(); ++t)
        cells[t] = cellsOf(boundsOf(m_tracks[t]));
    for (std::uint32_t p = 0; p < m_pads.size(); ++p)
        cells[m_tracks.size() + p] = cellsOf(boundsOf(m_pads[p]));
    m_cellStart.assign(std::size_t(m_grid.width()) * std::size_t(m_grid.height()) + 1, 0);
    m_firstCell.resize(objectCount);
    for (std::uint32_t object = 0; object < objectCount; ++object) {
        const QRect &reached = cells[object];
        // Column and row fit in 16 bits each, since neither side of the grid can exceed maxCells.
        m_firstCell[object] = std::uint32_t(reached.left()) | std::uint32_t(reached.top()) << 16;
        for (int row = reached.top(); row <= reached.bottom(); ++row)
            for (int column = reached.left(); column <= reached.right(); ++column)
                ++m_cellStart[std::size_t(row * m_grid.width() + column) + 1];
    }
    // Counts were stored one place further on, so the running sum turns entry k into the start of
    // cell k, and the last entry into the total. Counts 2, 0, 3 give starts 0, 2, 2, 5.
    for (std::size_t k = 1; k < m_cellStart.size(); ++k)
        m_cellStart[k] += m_cellStart[k - 1];
    m_entries.resize(m_cellStart.back());
    // Write positions that advance as cells fill, on a copy so that the starts stay intact.
    std::vector<std::uint32_t> next(m_cellStart.begin(), m_cellStart.end() - 1);
    for (std::uint32_t object = 0; object < objectCount; ++object) {
        const QRect &reached = cells[object];
        for (int row = reached.top(); row <= reached.bottom(); ++row)
            for (int column = reached.left(); column <= reached.right(); ++column)
                m_entries[next[std::size_t(row * m_grid.width() + column)]++] = object;
    }
}

QRectF ObjectIndex::boundsOf(const TrackSegment &track)
{
    const double half = track.width / 2;
    // Normalized first: a track drawn leftwards or upwards has a negative width or height, and
    // widening that would move its edges the wrong way.
    return QRectF(track.from, track.to).normalized().adjusted(-half, -half, half, half);
}

QRectF ObjectIndex::boundsOf(const Pad &pad)
{
    const double turn = pad.angleDegrees * std::numbers::pi / 180;
    const double c = std::abs(std::cos(turn)), s = std::abs(std::sin(turn));
    // Half the extent of the turned rectangle along each axis. A 40 by 10 pad turned by 90 degrees
    // has c = 0 and s = 1, so it reaches 5 sideways and 20 up and down.
    const double halfWidth = (pad.width * c + pad.height * s) / 2;
    const double halfHeight = (pad.width * s + pad.height * c) / 2;
    return QRectF(pad.centre.x() - halfWidth, pad.centre.y() - halfHeight, 2 * halfWidth,
                  2 * halfHeight);
}

QRect ObjectIndex::cellsOf(QRectF bounds) const
{
    const auto cell = [this](double position, int count) {
        // Clamped while still a double, so a far-off position cannot overflow the int. A position
        // on the far edge falls in the last cell: 640 with ten cells of 64 gives 10, kept to 9.
        return int(std::clamp(std::floor(position / m_cellSize), 0.0, double(count - 1)));
    };
    // Also what lies wholly beside the picture: no cell, and nothing with an undefined position.
    if (!(bounds.right() >= 0 && bounds.bottom() >= 0 &&
          bounds.left() <= double(m_grid.width()) * m_cellSize &&
          bounds.top() <= double(m_grid.height()) * m_cellSize))
        return {};
    return QRect(
        QPoint(cell(bounds.left(), m_grid.width()), cell(bounds.top(), m_grid.height())),
        QPoint(cell(bounds.right(), m_grid.width()), cell(bounds.bottom(), m_grid.height())));
}

void ObjectIndex::objectsIn(QRectF area, std::vector<std::uint32_t> &out) const
{
    const QRect cells = cellsOf(area);
    if (cells.isEmpty())
        return;
    if (cells.size() == m_grid) { // the whole picture: every object, without the lists
        const std::size_t first = out.size();
        out.resize(first + m_firstCell.size());
        for (std::uint32_t object = 0; object < m_firstCell.size(); ++object)
            out[first + object] = object;
        return;
    }
    for (int row = cells.top(); row <= cells.bottom(); ++row) {
        for (int column = cells.left(); column <= cells.right(); ++column) {
            const std::size_t k = std::size_t(row * m_grid.width() + column);
            for (std::uint32_t i = m_cellStart[k]; i < m_cellStart[k + 1]; ++i) {
                // Listed in every cell it reaches: taken from the first of those in the area.
                const std::uint32_t object = m_entries[i];
                const std::uint32_t first = m_firstCell[object];
                // An object first listed at column 2, row 1, seen from an area starting at column
                // 3, row 0, is taken at column 3, row 1 alone. This needs no set of objects
                // already seen, but the output follows the cells and is not sorted by object.
                if (std::max(int(first & 0xffff), cells.left()) == column &&
                    std::max(int(first >> 16), cells.top()) == row)
                    out.push_back(object);
            }
        }
    }
}

qsizetype ObjectIndex::bytes() const
{
    // Capacities rather than sizes, as spare room is held too.
    return qsizetype(sizeof(*this) + m_tracks.capacity() * sizeof(TrackSegment) +
                     m_pads.capacity() * sizeof(Pad) +
                     (m_cellStart.capacity() + m_entries.capacity() + m_firstCell.capacity()) *
                         sizeof(std::uint32_t));
}
