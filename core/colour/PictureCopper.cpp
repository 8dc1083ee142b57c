#include "colour/PictureCopper.h"

#include "colour/RowMatcher.h"

std::optional<CopperRows> copperOfPicture(const QImage &picture, const ColourMatcher &matcher,
                                          const std::function<bool()> &stopped,
                                          std::int64_t despecklePixels)
{
    CopperRows copper(picture.width());
    RowMatcher rows(picture, matcher, despecklePixels);
    for (int r = 0; r < picture.height(); ++r) {
        if (stopped && stopped())
            return std::nullopt;
        rows.forEachRun(r, [&copper](int first, int end, std::uint32_t) {
            copper.addRun({first, end});
        });
        copper.endRow();
    }
    return copper;
}
