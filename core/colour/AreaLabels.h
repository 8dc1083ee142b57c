#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

class ColourMatcher;

// The labels of the pixels of `area` (within the picture), row by row, exactly as RowMatcher gives
// them when it reads the whole Format_BGR888 picture (with the same despeckling): only the
// neighbourhood the decision looks at is read, so that a part of the picture in view costs about
// its own size.
std::vector<std::uint32_t> areaLabels(const QImage &picture, const ColourMatcher &matcher,
                                      QRect area, std::int64_t despecklePixels = 0);
