#pragma once

#include <QSize>
#include <QString>

// The board picture as a scanner gives it: every channel of every pixel moved by up to four
// levels at random, so that each copper colour becomes a cloud of hundreds of nearby colours
// that only a tolerance takes whole.
namespace ScanPicture {

// Largest change of a channel.
constexpr int jitter = 4;

// The 24-bit bitmap at this size in the folder; made from the board picture when missing.
QString bitmap(const QString &folder, QSize size);

} // namespace ScanPicture
