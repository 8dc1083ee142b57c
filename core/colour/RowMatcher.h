#pragma once

#include "colour/ColourMatcher.h"
#include "colour/LocalBackgroundLabeller.h"

#include <QImage>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The runs of a Format_BGR888 picture's rows by a matcher's rule, with scratch of its own: one
// for each thread that reads rows. The picture and the matcher must outlive it. A matcher with
// background colours reads each pixel with its neighbourhood (LocalBackgroundLabeller). With
// despecklePixels above 0, specks and pinholes of at most that many pixels are taken out
// (removeSpecks) as they would be over the whole picture: rows are read in blocks with the rows
// around them. Either way a row's labels depend on the picture alone, not on the rows read before.
// Row matchers of several threads that read one picture by one matcher may share its background
// samples (see BackgroundSamples).
class RowMatcher
{
public:
    RowMatcher(const QImage &picture, const ColourMatcher &matcher,
               std::int64_t despecklePixels = 0,
               std::shared_ptr<BackgroundSamples> backgroundSamples = {});

    // Calls onRun(first, end, item) for every maximal run of one list item in the row, left to
    // right: columns [first, end).
    template <class OnRun> void forEachRun(int row, OnRun &&onRun)
    {
        forEachLabelRun(labelsOf(row), m_picture.width(), std::forward<OnRun>(onRun));
    }

    // The label of each pixel of the row (see ColourMatcher::label), valid until the next call.
    const std::uint32_t *labelsOf(int row);

private:
    void label(int row, std::uint32_t *labels);
    void despeckleBlockAt(int row);

    const QImage &m_picture;
    const ColourMatcher &m_matcher;
    std::int64_t m_despecklePixels;
    std::vector<std::uint32_t> m_labels;
    std::optional<LocalBackgroundLabeller> m_local;
    // Despeckling: rows [m_labelledFirst, m_labelledEnd) as labelled, and the block of rows
    // [m_cleanFirst, m_cleanEnd) cleaned, from row m_cleanedFrom of m_cleaned on.
    std::vector<std::uint32_t> m_labelled;
    int m_labelledFirst = 0, m_labelledEnd = 0;
    std::vector<std::uint32_t> m_cleaned;
    int m_cleanedFrom = 0, m_cleanFirst = 0, m_cleanEnd = 0;
};
