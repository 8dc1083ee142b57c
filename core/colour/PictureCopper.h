#pragma once

#include "shapes/CopperRows.h"

#include <QImage>
#include <cstdint>
#include <functional>
#include <optional>

class ColourMatcher;

// The copper of a whole Format_BGR888 picture as a conversion finds it: the runs of every list
// item in every row, runs of items that touch each other joined into one, despeckled as
// RowMatcher does. `stopped` is asked before each row; once it says so there is no result.
std::optional<CopperRows> copperOfPicture(const QImage &picture, const ColourMatcher &matcher,
                                          const std::function<bool()> &stopped = {},
                                          std::int64_t despecklePixels = 0);
