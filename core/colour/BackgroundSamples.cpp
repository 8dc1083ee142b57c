#include "colour/BackgroundSamples.h"

#include "colour/ColourMatcher.h"

#include <algorithm>

BackgroundSamples::BackgroundSamples(const QImage &picture, const ColourMatcher &matcher)
    : m_picture(picture), m_matcher(matcher),
      m_sampleColumns((picture.width() + sampleStep - 1) / sampleStep)
{
    Q_ASSERT(picture.format() == QImage::Format_BGR888);
    for (const TraceColour colour : matcher.background())
        m_backgroundBytes.push_back({blueOf(colour), greenOf(colour), redOf(colour)});
    const int sampleRows = (picture.height() + sampleStep - 1) / sampleStep;
    const int blocks = (picture.height() + blockRows - 1) / blockRows;
    m_picks.resize(std::size_t(sampleRows) * std::size_t(m_sampleColumns));
    m_rowsPicked = std::make_unique<std::once_flag[]>(std::size_t(sampleRows));
    m_blockSums.resize(std::size_t(blocks));
    m_blocksSummed = std::make_unique<std::once_flag[]>(std::size_t(blocks));
}

BackgroundSamples::~BackgroundSamples() = default;

const std::uint8_t *BackgroundSamples::picksOfRow(int row)
{
    Q_ASSERT(row % sampleStep == 0 && row >= 0 && row < m_picture.height());
    const auto sampleRow = std::size_t(row / sampleStep);
    std::uint8_t *picks = m_picks.data() + sampleRow * std::size_t(m_sampleColumns);
    std::call_once(m_rowsPicked[sampleRow], [&] {
        const unsigned char *pixels = m_picture.constScanLine(row);
        std::vector<unsigned char> samples(3 * std::size_t(m_sampleColumns));
        for (int c = 0; c < m_sampleColumns; ++c)
            std::copy_n(pixels + 3 * c * sampleStep, 3, samples.begin() + 3 * c);
        std::vector<std::uint32_t> codes(samples.size() / 3);
        m_matcher.codeRow(samples.data(), m_sampleColumns, codes.data());
        for (int c = 0; c < m_sampleColumns; ++c)
            picks[c] = std::uint8_t(codes[std::size_t(c)] >> ColourMatcher::sampleShift);
    });
    return picks;
}

bool BackgroundSamples::addRow(int row, int sign, Sums *sums)
{
    const std::uint8_t *picks = picksOfRow(row);
    const unsigned char *pixels = m_picture.constScanLine(row);
    bool counted = false;
    for (int c = 0; c < m_sampleColumns; ++c) {
        if (picks[c] == 0)
            continue;
        const std::array<int, 3> &pick = m_backgroundBytes[picks[c] - 1u];
        const unsigned char *sample = pixels + 3 * c * sampleStep;
        Sums &sum = sums[c];
        sum.blue += sign * (sample[0] - pick[0]);
        sum.green += sign * (sample[1] - pick[1]);
        sum.red += sign * (sample[2] - pick[2]);
        sum.samples += sign;
        counted = true;
    }
    return counted;
}

const std::vector<BackgroundSamples::Sums> &BackgroundSamples::sumsOfBlock(int block)
{
    std::vector<Sums> &sums = m_blockSums[std::size_t(block)];
    std::call_once(m_blocksSummed[std::size_t(block)], [&] {
        sums.resize(std::size_t(m_sampleColumns));
        const int end = std::min(m_picture.height(), (block + 1) * blockRows);
        for (int row = block * blockRows; row < end; row += sampleStep)
            addRow(row, 1, sums.data());
    });
    return sums;
}

void BackgroundSamples::addBlock(int block, Sums *sums)
{
    const std::vector<Sums> &blockSums = sumsOfBlock(block);
    for (int c = 0; c < m_sampleColumns; ++c) {
        const Sums &add = blockSums[std::size_t(c)];
        Sums &sum = sums[c];
        sum.blue += add.blue;
        sum.green += add.green;
        sum.red += add.red;
        sum.samples += add.samples;
    }
}
