#include "colour/AreaLabels.h"

#include "colour/ColourMatcher.h"
#include "colour/RowMatcher.h"
#include "colour/SpeckRemoval.h"

#include <algorithm>

namespace {

// How far from a pixel the decision with background colours looks: the drift's window and the
// sample column nearest each pixel and its neighbours.
constexpr int backgroundReach =
    LocalBackgroundLabeller::windowRadius + 2 * LocalBackgroundLabeller::sampleStep;

int alignedDown(int value, int step)
{
    return value / step * step;
}

} // namespace

std::vector<std::uint32_t> areaLabels(const QImage &picture, const ColourMatcher &matcher,
                                      QRect area, std::int64_t despecklePixels)
{
    area &= picture.rect();
    std::vector<std::uint32_t> labels(std::size_t(area.width()) * std::size_t(area.height()));
    if (area.isEmpty())
        return labels;
    // The part read starts on the drift's sample grid, so that its samples are the picture's.
    const int reach = (matcher.hasBackground() ? backgroundReach : 0) + speckReach(despecklePixels);
    const int step = LocalBackgroundLabeller::sampleStep;
    const int left = alignedDown(std::max(0, area.left() - reach), step);
    const int top = alignedDown(std::max(0, area.top() - reach), step);
    const int right = std::min(picture.width(), area.right() + 1 + reach);
    const int bottom = std::min(picture.height(), area.bottom() + 1 + reach);
    // A view of the picture's own bytes: nothing is copied.
    const QImage part(picture.constScanLine(top) + 3 * left, right - left, bottom - top,
                      picture.bytesPerLine(), QImage::Format_BGR888);
    RowMatcher rows(part, matcher, despecklePixels);
    std::uint32_t *out = labels.data();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const std::uint32_t *row = rows.labelsOf(y - top) + (area.left() - left);
        out = std::copy_n(row, area.width(), out);
    }
    return labels;
}
