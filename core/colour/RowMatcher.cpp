#include "colour/RowMatcher.h"

#include "colour/SpeckRemoval.h"

#include <algorithm>

namespace {

// Rows cleaned at a time, at least: a band of a conversion. Larger specks take blocks of twice
// the rows read around them, so that the rows read twice stay fewer than the block's own.
constexpr int leastBlockRows = 64;

} // namespace

RowMatcher::RowMatcher(const QImage &picture, const ColourMatcher &matcher,
                       std::int64_t despecklePixels,
                       std::shared_ptr<BackgroundSamples> backgroundSamples)
    : m_picture(picture), m_matcher(matcher),
      m_despecklePixels(std::max<std::int64_t>(despecklePixels, 0)),
      m_labels(std::size_t(picture.width()))
{
    if (matcher.hasBackground())
        m_local.emplace(picture, matcher, std::move(backgroundSamples));
}

const std::uint32_t *RowMatcher::labelsOf(int row)
{
    if (m_despecklePixels == 0) {
        label(row, m_labels.data());
        return m_labels.data();
    }
    if (row < m_cleanFirst || row >= m_cleanEnd)
        despeckleBlockAt(row);
    return m_cleaned.data() +
           std::size_t(row - m_cleanFirst + m_cleanedFrom) * std::size_t(m_picture.width());
}

void RowMatcher::label(int row, std::uint32_t *labels)
{
    if (m_local)
        m_local->labelRow(row, labels);
    else
        m_matcher.labelRow(m_picture.constScanLine(row), m_picture.width(), labels);
}

void RowMatcher::despeckleBlockAt(int row)
{
    const auto width = std::size_t(m_picture.width());
    const int reach = speckReach(m_despecklePixels);
    const int end = std::min(row + std::max(leastBlockRows, 2 * reach), m_picture.height());
    const int first = std::max(0, row - reach);
    const int last = std::min(m_picture.height(), end + reach);
    // Rows labelled for the block before are kept: read down the picture, each row is
    // labelled once.
    int kept = 0;
    if (first >= m_labelledFirst && first < m_labelledEnd) {
        kept = std::min(m_labelledEnd, last) - first;
        std::copy_n(m_labelled.begin() +
                        std::ptrdiff_t(std::size_t(first - m_labelledFirst) * width),
                    std::size_t(kept) * width, m_labelled.begin());
    }
    m_labelled.resize(std::size_t(last - first) * width);
    for (int y = first + kept; y < last; ++y)
        label(y, m_labelled.data() + std::size_t(y - first) * width);
    m_labelledFirst = first;
    m_labelledEnd = last;

    m_cleaned = m_labelled;
    removeSpecks(m_cleaned.data(), int(width), last - first, m_despecklePixels);
    m_cleanFirst = row;
    m_cleanEnd = end;
    m_cleanedFrom = row - first;
}
