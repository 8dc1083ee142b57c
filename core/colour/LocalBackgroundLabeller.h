#pragma once

#include "colour/BackgroundSamples.h"
#include "colour/ColourMatcher.h"

#include <QImage>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Labels the rows of a Format_BGR888 picture by a matcher with background colours, the way a
// person reads a scan rather than pixel by pixel:
// - each colour is first moved by the local drift: how far the clear background samples within
//   `windowRadius` pixels lie, on average, from the background colour each is nearest to. Light
//   that falls off across the page and mask that changes its shade move the copper and the
//   background alike, so the picks taken in one place hold everywhere;
// - the matcher's margin of each pixel (how much nearer copper than background it lies) is then
//   weighed with its 3 x 3 neighbourhood (weights 1 2 1): scan noise and lone specks do not
//   flip a pixel, and a blurred edge still divides where its colour is half way.
// The window moves along with the rows: labelling rows one after another costs a row of lookups
// and a few sampled pixels each; a jump rebuilds it. Pixels depend on their position alone,
// never on the order the rows are asked in. One for each thread; the picture and the matcher
// must outlive it. Threads that read the same picture by the same matcher may share the
// samples (made for them when not given).
class LocalBackgroundLabeller
{
public:
    static constexpr int sampleStep = BackgroundSamples::sampleStep; // one sample in 4 x 4 px
    static constexpr int windowRadius = 64;  // rows [r - 64, r + 64) and as many columns
    static constexpr int samplesTrusted = 8; // fewer samples move the colour less
    static_assert(BackgroundSamples::blockRows <= 2 * windowRadius);

    LocalBackgroundLabeller(const QImage &picture, const ColourMatcher &matcher,
                            std::shared_ptr<BackgroundSamples> samples = {});

    // The labels of the picture's row, one for each of its pixels.
    void labelRow(int row, std::uint32_t *labels);

private:
    using Drift = BackgroundSamples::Sums;
    struct CodedRow
    {
        int row = -1;
        std::vector<std::uint32_t> codes;
        std::vector<std::int8_t> margins;
    };

    const CodedRow &codedRow(int row);
    void moveWindowTo(int row);
    void addSampleRow(int row, int sign);
    void updateDrifts();

    const QImage &m_picture;
    const ColourMatcher &m_matcher;
    std::shared_ptr<BackgroundSamples> m_samples;
    ColourMatcher::RecentCodes m_recentCodes;
    int m_width;
    int m_sampleColumns;
    int m_windowRow = -1; // the row the window is centred on; -1 before the first
    bool m_driftsStale = true;
    std::vector<Drift> m_columnSums;  // per sample column: over the window's sample rows
    std::vector<Drift> m_runningSums; // of m_columnSums, from the left
    // Per channel of a row (blue, green, red): how far to move it down or up.
    std::vector<unsigned char> m_driftDown, m_driftUp;
    std::vector<std::array<int, 3>> m_columnDrifts; // per sample column, as last spread
    int m_driftingColumns = 0;                      // sample columns with a drift other than 0
    std::vector<std::uint32_t> m_halfReciprocals;   // by samples: 2^32 / (2 samples) + 1
    std::vector<unsigned char> m_levelled;          // a row moved by the drift, blue-green-red
    std::vector<std::int16_t> m_vertical;           // margins summed 1 2 1 down the columns
    std::array<CodedRow, 3> m_rows;                 // the rows around the one labelled, by row % 3
};
