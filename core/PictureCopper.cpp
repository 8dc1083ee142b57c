#include "PictureCopper.h"

#include "ColourMatcher.h"

#include <vector>

std::optional<CopperRows> copperOfPicture(const QImage &picture, const ColourMatcher &matcher,
                                          const std::function<bool()> &stopped)
{
    const int width = picture.width();
    CopperRows copper(width);
    std::vector<std::uint32_t> labels(static_cast<std::size_t>(width));
    for (int r = 0; r < picture.height(); ++r) {
        if (stopped && stopped())
            return std::nullopt;
        matcher.forEachRun(picture.constScanLine(r), width, labels.data(),
                           [&copper](int first, int end, std::uint32_t) {
                               copper.addRun({first, end});
                           });
        copper.endRow();
    }
    return copper;
}
