#pragma once

#include <cstdint>
#include <span>
#include <vector>

// A run of copper pixels in one picture row: columns [first, end).
struct PixelRun
{
    std::int32_t first;
    std::int32_t end;

    friend bool operator==(const PixelRun &, const PixelRun &) = default;
};

// The copper of a picture as runs, row by row, row 0 on top. Pixel (c, r) covers the square
// [c, c + 1) x [r, r + 1). The runs of a row are sorted, disjoint and never touch: two runs
// always have at least one non-copper pixel between them.
class CopperRows
{
public:
    explicit CopperRows(std::int32_t width = 0) : m_width(width) {}

    std::int32_t width() const { return m_width; }
    std::int32_t height() const { return std::int32_t(m_rowStart.size()) - 1; }
    std::span<const PixelRun> row(std::int32_t r) const
    {
        return {m_runs.data() + m_rowStart[std::size_t(r)],
                m_runs.data() + m_rowStart[std::size_t(r) + 1]};
    }
    std::size_t runCount() const { return m_runs.size(); }
    std::int64_t pixelCount() const;

    // Rows are built from the top: add the runs of the row, left to right, then end it.
    // A run that touches the one before it is joined to it.
    void addRun(PixelRun run)
    {
        if (!m_runs.empty() && m_runs.size() > m_rowStart.back() && m_runs.back().end >= run.first)
            m_runs.back().end = run.end;
        else
            m_runs.push_back(run);
    }
    void endRow() { m_rowStart.push_back(m_runs.size()); }

    // Builds rows from text, one character a pixel, '#' copper: for tests and examples.
    static CopperRows fromText(std::initializer_list<const char *> rows);

private:
    std::int32_t m_width;
    std::vector<std::size_t> m_rowStart{0}; // runs of row r: [m_rowStart[r], m_rowStart[r + 1])
    std::vector<PixelRun> m_runs;
};
