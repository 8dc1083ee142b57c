#pragma once

#include "ConvertOptions.h"

#include <functional>

// Converts the top and bottom scans into one two-layer board. `note` takes the lines for the
// user (what the alignment found, what was written), `fail` the error; returns the exit status.
int convertTwoSides(const ConvertOptions &options, const std::function<void(const QString &)> &note,
                    const std::function<void(const QString &)> &fail);
