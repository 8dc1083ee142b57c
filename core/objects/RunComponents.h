#pragma once

#include "shapes/CopperRows.h"

#include <cstdint>
#include <vector>

// Connected areas of a set of runs: `component[i]` numbers the area of the i-th run (rows from
// the top, runs left to right), areas numbered 0 .. count - 1 in the order of their first run.
// With eightConnected, runs in neighbouring rows that meet only at a corner join too.
struct RunComponents
{
    std::vector<std::uint32_t> component;
    std::uint32_t count = 0;
};

RunComponents findRunComponents(const CopperRows &rows, bool eightConnected);

// The pixels that are not in `rows`, as rows of the same width.
CopperRows complementOf(const CopperRows &rows);

// Calls visit(row, run, runIndex) for every run, rows from the top.
template <class Visit> void forEachRun(const CopperRows &rows, Visit &&visit)
{
    std::size_t index = 0;
    for (std::int32_t r = 0; r < rows.height(); ++r)
        for (const PixelRun &run : rows.row(r))
            visit(r, run, index++);
}
