#include "shapes/RectMerger.h"

#include <utility>

RectMerger::RectMerger(std::int32_t width, std::int32_t firstRow) : m_row(firstRow)
{
    // At most one open rectangle per column.
    m_open.reserve(std::size_t(width));
    m_next.reserve(std::size_t(width));
}

void RectMerger::addRow(std::span<const PixelRun> runs, const OnRect &onRect)
{
    m_next.clear();
    std::size_t j = 0;
    for (const PixelRun &run : runs) {
        // Rectangles left of the run or sticking out of its left end cannot go on.
        while (j < m_open.size() && m_open[j].left < run.first)
            close(m_open[j++], onRect);
        std::size_t k = j;
        while (k < m_open.size() && m_open[k].right <= run.end)
            ++k;
        if (k == j)
            m_next.push_back({run.first, run.end, m_row});
        else if (k == j + 1 && m_open[j].left == run.first && m_open[j].right == run.end)
            m_next.push_back(m_open[j]);
        else
            continueInto(std::span(m_open).subspan(j, k - j), run, onRect);
        j = k;
        if (j < m_open.size() && m_open[j].left < run.end)
            close(m_open[j++], onRect);
    }
    while (j < m_open.size())
        close(m_open[j++], onRect);
    std::swap(m_open, m_next);
    ++m_row;
}

void RectMerger::continueInto(std::span<const OpenRect> contained, PixelRun run,
                              const OnRect &onRect)
{
    int gaps = 0;
    std::int32_t at = run.first;
    for (const OpenRect &rect : contained) {
        gaps += rect.left > at;
        at = rect.right;
    }
    gaps += at < run.end;

    if (gaps <= 1) {
        at = run.first;
        for (const OpenRect &rect : contained) {
            if (rect.left > at)
                m_next.push_back({at, rect.left, m_row});
            m_next.push_back(rect);
            at = rect.right;
        }
        if (at < run.end)
            m_next.push_back({at, run.end, m_row});
        return;
    }

    // Keep the rectangles that tile the run from either end; one new piece fills the middle.
    std::size_t head = 0;
    std::int32_t headEnd = run.first;
    while (head < contained.size() && contained[head].left == headEnd)
        headEnd = contained[head++].right;
    std::size_t tail = contained.size();
    std::int32_t tailStart = run.end;
    while (tail > head && contained[tail - 1].right == tailStart)
        tailStart = contained[--tail].left;

    m_next.insert(m_next.end(), contained.begin(), contained.begin() + std::ptrdiff_t(head));
    m_next.push_back({headEnd, tailStart, m_row});
    for (std::size_t i = head; i < tail; ++i)
        close(contained[i], onRect);
    m_next.insert(m_next.end(), contained.begin() + std::ptrdiff_t(tail), contained.end());
}

void RectMerger::finish(const OnRect &onRect)
{
    for (const OpenRect &rect : m_open)
        close(rect, onRect);
    m_open.clear();
}
