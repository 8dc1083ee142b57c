#pragma once

#include "CopperTile.h"
#include "PicturePyramid.h"
#include "colour/ColourMatcher.h"

#include <QRect>
#include <QSize>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// One computation of the copper overlay for a colour list: worker threads take tiles in order
// of priority until none is left or the pass is cancelled. The tiles in view come first and,
// when the view is zoomed far out, estimates of them from sampled pixels before that; these
// are urgent, the rest is background work.
class CopperPass
{
public:
    struct Job
    {
        int tile; // the first of `count` tiles side by side
        int count;
        int sampleStep; // 1 for exact tiles
        bool urgent;    // in view
    };

    // The samples of each step, indexed by the step's power of two, where they are known.
    using Samples = std::array<std::shared_ptr<const SampledColours>, PicturePyramid::levelCount>;

    // despecklePixels: see RowMatcher.
    CopperPass(int generation, const PicturePyramid::Level &picture,
               std::shared_ptr<const ColourMatcher> matcher, std::uint32_t shownLabel,
               Samples samples = {}, std::int64_t despecklePixels = 0);

    int generation() const { return m_generation; }

    // Orders the tiles not taken yet: estimates with this sample step (when above 1) of the
    // tiles in `visible` (tile indexes) not estimated yet, the exact tiles in view, then the
    // rest, nearest the view first.
    void prioritize(QRect visible, int sampleStep);
    // The next job; with urgentOnly none once the urgent ones are all taken.
    std::optional<Job> take(bool urgentOnly);
    std::vector<CopperTile> make(const Job &job) const;

    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

private:
    // The labels of the colours of the samples of a step, worked out by the first estimate.
    const std::vector<std::uint32_t> &colourLabels(std::size_t power) const;

    const int m_generation;
    const PicturePyramid::Level m_picture;
    const QSize m_grid;
    const std::shared_ptr<const ColourMatcher> m_matcher;
    const std::uint32_t m_shownLabel;
    const std::int64_t m_despecklePixels;
    std::atomic<bool> m_cancelled = false;
    const Samples m_samples;
    mutable std::array<std::once_flag, PicturePyramid::levelCount> m_labelled;
    mutable std::array<std::vector<std::uint32_t>, PicturePyramid::levelCount> m_colourLabels;

    std::mutex m_mutex;
    std::vector<Job> m_queue; // in order; m_next is the first not handed out
    std::size_t m_next = 0;
    std::vector<char> m_taken;     // exact tile handed out
    std::vector<char> m_estimated; // estimated or about to be
};
