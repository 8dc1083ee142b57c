#include "shapes/RectMerger.h"

RectMerger::RectMerger(std::int32_t width) : m_width(width) {}

void RectMerger::addRow(std::span<const PixelRun> runs, const OnRect &onRect)
{
    m_next.clear();
    auto open = m_open.begin();
    for (const PixelRun &run : runs) {
        while (open != m_open.end() && open->left < run.first)
            onRect(*open++);
        if (open != m_open.end() && open->left == run.first) {
            if (open->right == run.end) {
                RectShape grown = *open++;
                grown.bottom = m_row + 1;
                m_next.push_back(grown);
                continue;
            }
            onRect(*open++);
        }
        m_next.push_back({run.first, m_row, run.end, m_row + 1});
    }
    while (open != m_open.end())
        onRect(*open++);
    m_open.swap(m_next);
    ++m_row;
}

void RectMerger::finish(const OnRect &onRect)
{
    for (const RectShape &rect : m_open)
        onRect(rect);
    m_open.clear();
}
