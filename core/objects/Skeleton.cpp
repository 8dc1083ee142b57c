#include "objects/Skeleton.h"

#include "objects/ParallelSlices.h"

#include <algorithm>
#include <array>
#include <bit>
#include <mutex>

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
    const int count = std::popcount(around);
    if (count <= 1)
        return true;
    const auto turned = std::uint8_t(around << 1 | around >> 7);
    return count == 2 && std::popcount(std::uint8_t(around & turned)) == 1;
}

constexpr std::uint8_t inSetBit = 1;
constexpr std::uint8_t queuedBit = 2;

// Thins rows [begin, end) with context rows around them; appends the skeleton's page indices.
void thinBand(const DepthMap &depth, const CopperRows &set, int begin, int end, int margin,
              std::vector<std::uint32_t> &skeleton)
{
    const int width = depth.width();
    const int top = std::max(0, begin - margin);
    const int bottom = std::min(depth.height(), end + margin);
    const int stride = width + 2; // a frame of empty pixels all round
    const int rows = bottom - top + 2;
    std::vector<std::uint8_t> cells(std::size_t(stride) * std::size_t(rows), 0);
    std::vector<std::uint8_t> level(cells.size(), 0);
    auto cellOf = [&](int x, int y) {
        return std::size_t(y - top + 1) * std::size_t(stride) + std::size_t(x + 1);
    };
    std::array<std::ptrdiff_t, 8> offset{};
    for (int i = 0; i < 8; ++i)
        offset[std::size_t(i)] = neighbourY[i] * stride + neighbourX[i];

    for (int y = top; y < bottom; ++y)
        for (const PixelRun &run : set.row(y))
            for (int x = run.first; x < run.end; ++x) {
                cells[cellOf(x, y)] = inSetBit;
                level[cellOf(x, y)] = depth.quarters(x, y);
            }

    std::array<std::vector<std::uint32_t>, 256> queue;
    auto push = [&](std::size_t cell, int atLeast) {
        if (cells[cell] != inSetBit)
            return; // not in the set, or queued already
        cells[cell] |= queuedBit;
        queue[std::size_t(std::max<int>(level[cell], atLeast))].push_back(std::uint32_t(cell));
    };
    for (int y = top; y < bottom; ++y)
        for (const PixelRun &run : set.row(y))
            for (int x = run.first; x < run.end; ++x) {
                const std::size_t cell = cellOf(x, y);
                if (cells[cell] &&
                    (!cells[cell - 1] || !cells[cell + 1] || !cells[cell - std::size_t(stride)] ||
                     !cells[cell + std::size_t(stride)]))
                    push(cell, 0);
            }

    for (int at = 0; at < 256; ++at) {
        std::vector<std::uint32_t> &bucket = queue[std::size_t(at)];
        for (std::size_t next = 0; next < bucket.size(); ++next) {
            const std::size_t cell = bucket[next];
            cells[cell] &= std::uint8_t(~queuedBit);
            const std::uint8_t *here = cells.data() + cell;
            const auto around =
                std::uint8_t((here[offset[0]] != 0) | (here[offset[1]] != 0) << 1 |
                             (here[offset[2]] != 0) << 2 | (here[offset[3]] != 0) << 3 |
                             (here[offset[4]] != 0) << 4 | (here[offset[5]] != 0) << 5 |
                             (here[offset[6]] != 0) << 6 | (here[offset[7]] != 0) << 7);
            if (!simpleTable[around])
                continue;
            // A line ends here only on the ridge: a pixel on the flank that happens to have few
            // neighbours left goes, and so a line's end draws back to where the copper is deepest.
            if (isLineEnd(around)) {
                std::uint8_t deepest = 0;
                for (int i = 0; i < 8; ++i)
                    if (around >> i & 1)
                        deepest = std::max(
                            deepest,
                            level[std::size_t(std::ptrdiff_t(cell) + offset[std::size_t(i)])]);
                if (level[cell] >= deepest)
                    continue;
            }
            cells[cell] = 0;
            for (int i = 0; i < 8; ++i)
                push(std::size_t(std::ptrdiff_t(cell) + offset[std::size_t(i)]), at);
        }
        std::vector<std::uint32_t>().swap(bucket);
    }

    for (int y = begin; y < end; ++y)
        for (const PixelRun &run : set.row(y))
            for (int x = run.first; x < run.end; ++x)
                if (cells[cellOf(x, y)])
                    skeleton.push_back(
                        std::uint32_t(std::size_t(y) * std::size_t(width) + std::size_t(x)));
}

} // namespace

bool isSimple(std::uint8_t neighbours)
{
    return simpleTable[neighbours];
}

std::vector<std::uint32_t> thinToSkeleton(const DepthMap &depth, const CopperRows &set, int margin,
                                          int threads)
{
    constexpr int bandRows = 256;
    const int bands = (depth.height() + bandRows - 1) / bandRows;
    std::vector<std::vector<std::uint32_t>> found(std::size_t(std::max(bands, 0)));
    std::mutex next;
    int nextBand = 0;
    forEachSlice(threads, threads, [&](int, int) {
        for (;;) {
            int band;
            {
                std::lock_guard lock(next);
                band = nextBand++;
            }
            if (band >= bands)
                return;
            thinBand(depth, set, band * bandRows, std::min(depth.height(), (band + 1) * bandRows),
                     margin, found[std::size_t(band)]);
        }
    });
    std::vector<std::uint32_t> skeleton;
    for (const auto &part : found)
        skeleton.insert(skeleton.end(), part.begin(), part.end());
    return skeleton;
}
