#include "colour/SpeckRemoval.h"

#include "objects/UnionFind.h"

#include <algorithm>
#include <vector>

namespace {

struct LabelRun
{
    int row;
    int first;
    int end;
};

// The areas of the pixels that `member` takes, as runs joined with the runs of the row above
// that touch them (at a side, or with `corners` at a corner too); calls change(run) for every
// run of an area of at most `pixels` pixels, that with `inner` does not reach the block's edge.
template <class Member, class Change>
void changeSmallAreas(const std::uint32_t *labels, int width, int height, std::int64_t pixels,
                      bool corners, bool inner, Member &&member, Change &&change)
{
    std::vector<LabelRun> runs;
    std::vector<std::size_t> rowStart{0};
    for (int y = 0; y < height; ++y) {
        const std::uint32_t *row = labels + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width;) {
            if (!member(row[x])) {
                ++x;
                continue;
            }
            const int first = x;
            while (++x < width && member(row[x])) {
            }
            runs.push_back({y, first, x});
        }
        rowStart.push_back(runs.size());
    }
    UnionFind areas(runs.size());
    const int reach = corners ? 1 : 0;
    for (int y = 1; y < height; ++y) {
        std::size_t above = rowStart[std::size_t(y) - 1];
        const std::size_t aboveEnd = rowStart[std::size_t(y)];
        for (std::size_t i = rowStart[std::size_t(y)]; i < rowStart[std::size_t(y) + 1]; ++i) {
            const LabelRun &run = runs[i];
            while (above < aboveEnd && runs[above].end + reach <= run.first)
                ++above;
            for (std::size_t j = above; j < aboveEnd && runs[j].first < run.end + reach; ++j)
                areas.join(std::uint32_t(i), std::uint32_t(j));
        }
    }
    std::vector<std::int64_t> size(runs.size(), 0);
    std::vector<char> atEdge(runs.size(), 0);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const LabelRun &run = runs[i];
        const std::uint32_t root = areas.root(std::uint32_t(i));
        size[root] += run.end - run.first;
        if (run.row == 0 || run.row == height - 1 || run.first == 0 || run.end == width)
            atEdge[root] = 1;
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::uint32_t root = areas.root(std::uint32_t(i));
        if (size[root] <= pixels && !(inner && atEdge[root]))
            change(runs[i]);
    }
}

} // namespace

void removeSpecks(std::uint32_t *labels, int width, int height, std::int64_t pixels)
{
    if (pixels <= 0 || width <= 0 || height <= 0)
        return;
    const auto rowOf = [labels, width](int y) {
        return labels + std::size_t(y) * std::size_t(width);
    };
    changeSmallAreas(
        labels, width, height, pixels, true, false, [](std::uint32_t label) { return label != 0; },
        [&](const LabelRun &run) {
            std::fill(rowOf(run.row) + run.first, rowOf(run.row) + run.end, 0u);
        });
    changeSmallAreas(
        labels, width, height, pixels, false, true, [](std::uint32_t label) { return label == 0; },
        [&](const LabelRun &run) {
            std::uint32_t *row = rowOf(run.row);
            std::fill(row + run.first, row + run.end, row[run.first - 1]);
        });
}
