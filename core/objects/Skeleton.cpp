#include "objects/Skeleton.h"

#include "objects/ParallelSlices.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>

namespace {

// Number of groups of the ring cells selected by `member` when cells i and j join if `adjacent`.
template <class Adjacent> int ringGroups(std::uint8_t member, Adjacent &&adjacent)
{
    std::array<int, 8> group{};
    group.fill(-1);
    int groups = 0;
    for (int i = 0; i < 8; ++i) {
        if (!(member >> i & 1) || group[std::size_t(i)] >= 0)
            continue;
        std::array<int, 8> stack{};
        int top = 0;
        stack[std::size_t(top++)] = i;
        group[std::size_t(i)] = groups;
        while (top > 0) {
            const int at = stack[std::size_t(--top)];
            for (int j = 0; j < 8; ++j)
                if ((member >> j & 1) && group[std::size_t(j)] < 0 && adjacent(at, j)) {
                    group[std::size_t(j)] = groups;
                    stack[std::size_t(top++)] = j;
                }
        }
        ++groups;
    }
    return groups;
}

std::array<bool, 256> makeSimpleTable()
{
    std::array<bool, 256> table{};
    auto ringStep = [](int i, int j) { return (i - j + 8) % 8; };
    for (int code = 0; code < 256; ++code) {
        const auto set = std::uint8_t(code);
        // Copper cells join when 8-adjacent: ring neighbours, or two side cells a corner apart.
        const int copperGroups = ringGroups(set, [&](int i, int j) {
            const int step = ringStep(i, j);
            return step == 1 || step == 7 || ((step == 2 || step == 6) && i % 2 == 0);
        });
        // Hole cells join when 4-adjacent (ring neighbours); only groups touching a side count.
        const auto holes = std::uint8_t(~set);
        int sideHoleGroups = 0;
        {
            std::array<int, 8> group{};
            group.fill(-1);
            int groups = 0;
            for (int i = 0; i < 8; ++i) {
                if (!(holes >> i & 1) || group[std::size_t(i)] >= 0)
                    continue;
                bool touchesSide = false;
                for (int j = i; j < i + 8 && (holes >> (j % 8) & 1); ++j) {
                    group[std::size_t(j % 8)] = groups;
                    touchesSide = touchesSide || j % 2 == 0;
                }
                for (int j = i - 1; j > i - 8 && (holes >> ((j + 8) % 8) & 1); --j) {
                    group[std::size_t((j + 8) % 8)] = groups;
                    touchesSide = touchesSide || (j + 8) % 2 == 0;
                }
                ++groups;
                if (touchesSide)
                    ++sideHoleGroups;
            }
        }
        table[std::size_t(code)] = copperGroups == 1 && sideHoleGroups == 1;
    }
    return table;
}

const std::array<bool, 256> simpleTable = makeSimpleTable();

// A line's last pixel: one neighbour, or two that touch each other side by side (the tip of a
// line two pixels thick, which would otherwise wear away pixel by pixel from its end).
bool isLineEnd(std::uint8_t around)
{
    const int count = neighbourCount(around);
    if (count <= 1)
        return true;
    const auto turned = std::uint8_t(around << 1 | around >> 7);
    return count == 2 && neighbourCount(std::uint8_t(around & turned)) == 1;
}

// Whether a pixel with these neighbours may go: never (it is not simple), or always, or only
// off the ridge (it is a line's last pixel).
enum class Removal : std::uint8_t
{
    Never,
    Always,
    OffTheRidge,
};

const std::array<Removal, 256> removalTable = [] {
    std::array<Removal, 256> table{};
    for (std::size_t around = 0; around < table.size(); ++around)
        table[around] = !simpleTable[around]              ? Removal::Never
                        : isLineEnd(std::uint8_t(around)) ? Removal::OffTheRidge
                                                          : Removal::Always;
    return table;
}();

constexpr std::uint8_t inSetBit = 1;
constexpr std::uint8_t queuedBit = 2;

// A pixel of a tile being thinned: its depth, which sets its turn, and whether it is in the set
// and waiting in a queue; side by side, so that a pixel's neighbours come in one cache line.
struct Cell
{
    std::uint8_t level;
    std::uint8_t state;
};
static_assert(sizeof(Cell) == 2);

// Ring bits (as in neighbourX) from a 3 x 3 block's bits: bit 3 * row + column, rows from the top.
const std::array<std::uint8_t, 512> ringOfBlock = [] {
    std::array<std::uint8_t, 512> table{};
    for (std::size_t block = 0; block < table.size(); ++block)
        for (int i = 0; i < 8; ++i)
            if (block >> (3 * (neighbourY[i] + 1) + neighbourX[i] + 1) & 1)
                table[block] |= std::uint8_t(1 << i);
    return table;
}();

// One state bit (`bit`: 0 in the set, 1 queued) of the three cells from `first` on, as bits 0 to
// 2: the three state bytes of one 8-byte read, gathered by one multiplication.
unsigned threeStates(const Cell *first, int bit)
{
    std::uint64_t bytes;
    std::memcpy(&bytes, first, sizeof bytes);
    const std::uint64_t spread = bytes >> bit & 0x0000'0100'0100'0100;
    return unsigned(
        (spread * (std::uint64_t(1) << 53 | std::uint64_t(1) << 38 | std::uint64_t(1) << 23)) >>
        61);
}

// Thins square tiles of the picture, each with `margin` pixels of context all round, reusing its
// buffers from one tile to the next.
class TileThinner
{
public:
    static constexpr int tileSize = 512; // a multiple of 64: tiles write whole words of the output

    TileThinner(const DepthMap &depth, const CopperRows &set, int margin)
        : m_depth(depth), m_set(set), m_margin(margin), m_stride(tileSize + 2 * margin + 2),
          // One more cell after the last row: reading a ring reads a cell past it.
          m_cells(std::size_t(m_stride) * std::size_t(m_stride) + 1)
    {
    }

    // Thins the tile whose top-left pixel is (left, top) and sets its skeleton's pixels.
    void thin(int left, int top, PixelFlags &skeleton)
    {
        const int right = std::min(m_depth.width(), left + tileSize);
        const int bottom = std::min(m_depth.height(), top + tileSize);
        if (!anyPixel(left, top, right, bottom))
            return;
        m_left = std::max(0, left - m_margin);
        m_top = std::max(0, top - m_margin);
        const int outerRight = std::min(m_depth.width(), right + m_margin);
        const int outerBottom = std::min(m_depth.height(), bottom + m_margin);
        // The cells are all clear: a tile clears those it set when it is done.
        for (int y = m_top; y < outerBottom; ++y) {
            const std::uint8_t *depthRow = m_depth.data() + std::size_t(y) * m_depth.width();
            forRunsIn(y, m_left, outerRight, [&](int first, int end) {
                Cell *cell = &m_cells[cellOf(first, y)];
                for (int x = first; x < end; ++x, ++cell)
                    *cell = {depthRow[x], inSetBit};
            });
        }
        // The set's edge goes first, each pixel in the turn of its depth.
        for (int y = m_top; y < outerBottom; ++y)
            forRunsIn(y, m_left, outerRight, [&](int first, int end) {
                for (int x = first; x < end; ++x) {
                    const std::size_t cell = cellOf(x, y);
                    if (!m_cells[cell - 1].state || !m_cells[cell + 1].state ||
                        !m_cells[cell - std::size_t(m_stride)].state ||
                        !m_cells[cell + std::size_t(m_stride)].state)
                        push(cell, 0);
                }
            });
        thinQueued();
        for (int y = top; y < bottom; ++y)
            forRunsIn(y, left, right, [&](int first, int end) {
                for (int x = first; x < end; ++x)
                    if (m_cells[cellOf(x, y)].state)
                        skeleton.set(x, y);
            });
        for (int y = m_top; y < outerBottom; ++y)
            forRunsIn(y, m_left, outerRight, [&](int first, int end) {
                std::fill_n(&m_cells[cellOf(first, y)], end - first, Cell{0, 0});
            });
    }

private:
    std::size_t cellOf(int x, int y) const
    {
        return std::size_t(y - m_top + 1) * std::size_t(m_stride) + std::size_t(x - m_left + 1);
    }

    // Calls visit(first, end) for the set's runs of row y cut to columns [left, right).
    template <class Visit> void forRunsIn(int y, int left, int right, Visit &&visit) const
    {
        const auto runs = m_set.row(y);
        auto run = std::partition_point(runs.begin(), runs.end(),
                                        [&](const PixelRun &r) { return r.end <= left; });
        for (; run != runs.end() && run->first < right; ++run)
            visit(std::max(run->first, left), std::min(run->end, right));
    }

    bool anyPixel(int left, int top, int right, int bottom) const
    {
        for (int y = top; y < bottom; ++y) {
            bool any = false;
            forRunsIn(y, left, right, [&](int, int) { any = true; });
            if (any)
                return true;
        }
        return false;
    }

    // Queues a pixel of the set that is not queued yet for the turn of its depth, or a later one.
    void push(std::size_t cell, int atLeast)
    {
        Cell &c = m_cells[cell];
        c.state |= queuedBit;
        m_queue[std::size_t(std::max<int>(c.level, atLeast))].push_back(std::uint32_t(cell));
    }

    // The ring of neighbours with the given state bit.
    std::uint8_t ring(const Cell *here, int bit) const
    {
        const unsigned block = threeStates(here - m_stride - 1, bit) |
                               threeStates(here - 1, bit) << 3 |
                               threeStates(here + m_stride - 1, bit) << 6;
        return ringOfBlock[block];
    }

    void thinQueued()
    {
        for (int at = 0; at < 256; ++at) {
            std::vector<std::uint32_t> &bucket = m_queue[std::size_t(at)];
            for (std::size_t next = 0; next < bucket.size(); ++next) {
                const std::size_t cell = bucket[next];
                Cell *here = m_cells.data() + cell;
                // Both rings before any write here: a narrow write followed by a wide read of the
                // same bytes would stall.
                const std::uint8_t around = ring(here, 0);
                const std::uint8_t queued = ring(here, 1);
                here->state = inSetBit;
                const Removal removal = removalTable[around];
                if (removal == Removal::Never)
                    continue;
                // A line ends here only on the ridge: a pixel on the flank that happens to have
                // few neighbours left goes, and so a line's end draws back to where the copper is
                // deepest.
                if (removal == Removal::OffTheRidge) {
                    std::uint8_t deepest = 0;
                    for (int i = 0; i < 8; ++i)
                        if (around >> i & 1)
                            deepest = std::max(deepest, neighbour(here, i).level);
                    if (here->level >= deepest)
                        continue;
                }
                here->state = 0;
                for (unsigned idle = around & ~queued; idle != 0; idle &= idle - 1)
                    push(std::size_t(&neighbour(here, std::countr_zero(idle)) - m_cells.data()),
                         at);
            }
            bucket.clear();
        }
    }

    Cell &neighbour(Cell *here, int i) const
    {
        return here[neighbourY[i] * m_stride + neighbourX[i]];
    }

    const DepthMap &m_depth;
    const CopperRows &m_set;
    int m_margin;
    int m_stride;
    int m_left = 0;
    int m_top = 0;
    std::vector<Cell> m_cells;
    std::array<std::vector<std::uint32_t>, 256> m_queue;
};

} // namespace

bool isSimple(std::uint8_t neighbours)
{
    return simpleTable[neighbours];
}

PixelFlags thinToSkeleton(const DepthMap &depth, const CopperRows &set, int margin, int threads)
{
    PixelFlags skeleton(depth.width(), depth.height());
    constexpr int size = TileThinner::tileSize;
    const int across = (depth.width() + size - 1) / size;
    const int tiles = across * ((depth.height() + size - 1) / size);
    std::atomic<int> nextTile = 0;
    forEachSlice(threads, threads, [&](int, int) {
        TileThinner thinner(depth, set, margin);
        for (int tile = nextTile++; tile < tiles; tile = nextTile++)
            thinner.thin(tile % across * size, tile / across * size, skeleton);
    });
    return skeleton;
}
