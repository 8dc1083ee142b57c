#include "SampledColours.h"

#include <new>
#include <sys/mman.h>

namespace {

// Index + 1 of every 24-bit colour met, 0 for one not met yet: the pages of colours never met
// cost nothing, and the table goes once the samples are indexed.
class ColourIndexTable
{
public:
    ColourIndexTable()
    {
        m_table = static_cast<std::uint32_t *>(
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (m_table == MAP_FAILED)
            throw std::bad_alloc();
    }
    ~ColourIndexTable() { munmap(m_table, bytes); }
    ColourIndexTable(const ColourIndexTable &) = delete;
    ColourIndexTable &operator=(const ColourIndexTable &) = delete;

    std::uint32_t &operator[](std::uint32_t colour) { return m_table[colour]; }

private:
    static constexpr std::size_t bytes = (std::size_t(1) << 24) * sizeof(std::uint32_t);
    std::uint32_t *m_table = nullptr;
};

} // namespace

SampledColours::SampledColours(const PicturePyramid::Level &picture, int step,
                               const std::function<bool()> &cancelled)
    : m_step(step), m_columns((picture.width + step - 1) / step),
      m_rows((picture.height + step - 1) / step)
{
    ColourIndexTable known;
    m_indexes.resize(std::size_t(m_columns) * std::size_t(m_rows));
    std::uint32_t *index = m_indexes.data();
    for (int j = 0; j < m_rows; ++j) {
        if (cancelled && cancelled())
            return;
        const uchar *pixel = picture.row(j * step);
        for (int i = 0; i < m_columns; ++i, pixel += 3 * step) {
            const auto colour = std::uint32_t(pixel[2] | pixel[1] << 8 | pixel[0] << 16);
            std::uint32_t &entry = known[colour];
            if (entry == 0) {
                m_colours.push_back(TraceColour(colour));
                entry = std::uint32_t(m_colours.size());
            }
            *index++ = entry - 1;
        }
    }
    m_colours.shrink_to_fit();
    m_complete = true;
}

std::vector<std::uint32_t> SampledColours::colourLabels(const ColourMatcher &matcher) const
{
    std::vector<std::uint32_t> labels(m_colours.size());
    for (std::size_t k = 0; k < m_colours.size(); ++k)
        labels[k] = matcher.labelByRuleAlone(m_colours[k]);
    return labels;
}

void SampledColours::labelRow(int row, int column, int count,
                              const std::vector<std::uint32_t> &colourLabels,
                              std::uint32_t *labels) const
{
    const std::uint32_t *index = m_indexes.data() + std::size_t(row) * m_columns + column;
    for (int i = 0; i < count; ++i)
        labels[i] = colourLabels[index[i]];
}

qsizetype SampledColours::bytes() const
{
    return qsizetype(m_indexes.size() * sizeof(std::uint32_t) +
                     m_colours.size() * sizeof(TraceColour));
}
