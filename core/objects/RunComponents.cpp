/*
 * Labels the connected areas of a run-coded picture by joining touching runs of neighbouring rows
 * in a union-find and renumbering its roots, and builds a picture's complement from the gaps
 * between runs.
 */
#include "objects/RunComponents.h"

#include "objects/UnionFind.h"

RunComponents findRunComponents(const CopperRows &rows, bool eightConnected)
{
    UnionFind sets(rows.runCount());
    const std::int32_t reach = eightConnected ? 1 : 0;
    std::size_t aboveStart = 0;
    std::size_t rowStart = 0;
    for (std::int32_t r = 0; r < rows.height(); ++r) {
        const auto runs = rows.row(r);
        if (r > 0) {
            const auto above = rows.row(r - 1);
            std::size_t a = 0;
            for (std::size_t i = 0; i < runs.size(); ++i) {
                // Runs skipped here end too far left for later runs of this row too, so `a` never
                // moves back. An end of 5 meets a start of 5 only with reach 1.
                while (a < above.size() && above[a].end + reach <= runs[i].first)
                    ++a;
                for (std::size_t b = a; b < above.size() && above[b].first < runs[i].end + reach;
                     ++b)
                    sets.join(std::uint32_t(aboveStart + b), std::uint32_t(rowStart + i));
            }
        }
        aboveStart = rowStart;
        rowStart += runs.size();
    }
    RunComponents result;
    std::vector<std::uint32_t> &labels = sets.parents();
    for (std::uint32_t i = 0; i < labels.size(); ++i) {
        // Every parent has a smaller index, so it holds its area's number already.
        const std::uint32_t parent = labels[i];
        // Overwrites parents in place, in increasing order: 0, 0, 2, 1 become 0, 0, 1, 0.
        labels[i] = parent == i ? result.count++ : labels[parent];
    }
    result.component = std::move(labels);
    return result;
}

CopperRows complementOf(const CopperRows &rows)
{
    CopperRows result(rows.width());
    for (std::int32_t r = 0; r < rows.height(); ++r) {
        std::int32_t at = 0;
        for (const PixelRun &run : rows.row(r)) {
            if (run.first > at)
                result.addRun({at, run.first});
            at = run.end;
        }
        // At width 10, a run {3, 5} gives {0, 3} and {5, 10}; a row without runs gives {0, 10}.
        if (at < rows.width())
            result.addRun({at, rows.width()});
        result.endRow();
    }
    return result;
}
