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
// background colours reads each pixel with its neighbourhood (LocalBackgroundLabeller).
class RowMatcher
{
public:
    RowMatcher(const QImage &picture, const ColourMatcher &matcher)
        : m_picture(picture), m_matcher(matcher), m_labels(std::size_t(picture.width()))
    {
        if (matcher.hasBackground())
            m_local.emplace(picture, matcher);
    }

    // Calls onRun(first, end, item) for every maximal run of one list item in the row, left to
    // right: columns [first, end).
    template <class OnRun> void forEachRun(int row, OnRun &&onRun)
    {
        forEachLabelRun(labelsOf(row), m_picture.width(), std::forward<OnRun>(onRun));
    }

    // The label of each pixel of the row (see ColourMatcher::label), valid until the next call.
    const std::uint32_t *labelsOf(int row)
    {
        if (m_local)
            m_local->labelRow(row, m_labels.data());
        else
            m_matcher.labelRow(m_picture.constScanLine(row), m_picture.width(), m_labels.data());
        return m_labels.data();
    }

private:
    const QImage &m_picture;
    const ColourMatcher &m_matcher;
    std::vector<std::uint32_t> m_labels;
    std::optional<LocalBackgroundLabeller> m_local;
};
