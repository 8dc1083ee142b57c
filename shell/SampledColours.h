#pragma once

#include "PicturePyramid.h"
#include "colour/ColourMatcher.h"

#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <vector>

// One pixel of every step x step square of a picture, the top left one as the overlay's
// estimates sample it, kept as an index into the distinct colours met. A scan holds far fewer
// distinct colours than samples, so a new colour list relabels those colours and reads the
// indexes in order, instead of gathering scattered pixels and looking each colour up again.
class SampledColours
{
public:
    // Stops early, leaving an unusable result, once `cancelled` says so (checked every row).
    SampledColours(const PicturePyramid::Level &picture, int step,
                   const std::function<bool()> &cancelled = {});

    int step() const { return m_step; }
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    bool isComplete() const { return m_complete; }
    const std::vector<TraceColour> &colours() const { return m_colours; }

    // The matcher's label of each distinct colour, in the order of colours().
    std::vector<std::uint32_t> colourLabels(const ColourMatcher &matcher) const;
    // Labels of `count` samples of sample row `row` from sample column `column` on.
    void labelRow(int row, int column, int count, const std::vector<std::uint32_t> &colourLabels,
                  std::uint32_t *labels) const;

    qsizetype bytes() const;

private:
    int m_step;
    int m_columns;
    int m_rows;
    bool m_complete = false;
    std::vector<TraceColour> m_colours;
    std::vector<std::uint32_t> m_indexes; // row by row, an index into m_colours per sample
};

// What makeCopperTiles reads estimates from instead of the picture: the samples of its step and
// the labels of their colours.
struct SampledLabels
{
    const SampledColours &samples;
    const std::vector<std::uint32_t> &colourLabels;
};
