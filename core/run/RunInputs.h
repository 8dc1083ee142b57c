#pragma once

#include "picture/PictureResolution.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

// The checks of what a user typed for a run, shared by the window and the converter: each
// throws OstrelError with the message the user sees.

// A resolution as typed, for the axis named "X" or "Y": a whole number from 1 up, blanks around
// it allowed.
std::int32_t parseResolution(const QString &text, QStringView axis);
// The same, or nullopt where parseResolution would throw.
std::optional<std::int32_t> typedResolution(const QString &text);
// Throws parseResolution's message unless the number is one it would give.
void checkResolution(std::int32_t dotsPerInch, QStringView axis);

// The resolution objects are recognised at: X and Y, which must be the same.
std::int32_t objectResolution(std::int32_t x, std::int32_t y);

// Whether the text holds nothing but the digits 0 to 9 (an empty text does).
bool isDigits(QStringView text);
// A track width in mils as typed goes into every record as it stands: digits only, up to nine.
void checkTrackWidth(const QString &width);

// Throws when writing to `output` would replace the file `picture` (compared as files, not
// names: links and other names of the same file count). An empty picture path passes.
void checkOutputKeepsPicture(const QString &output, const QString &picture);
