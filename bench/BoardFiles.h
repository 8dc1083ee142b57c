#pragma once

#include "colour/TraceColour.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

// The benchmark's picture files in a folder, made once and reused while the drawing's version
// is the same (the version is part of the file names).
namespace BoardFiles {

// The 24-bit bitmap of the board at this size; drawn and written when missing.
QString bitmap(const QString &folder, QSize size);

// The board at this size in another kind of file, by extension: "tif" (LZW), "png" or "jpg"
// (quality 90); drawn and written when missing.
QString picture(const QString &folder, QSize size, const QString &extension);

// The same picture as a one-bit PBM mask, copper black, for tracers that take only black and
// white; made from the bitmap when missing.
QString copperMask(const QString &folder, QSize size, const QList<TraceColour> &copper);
// The mask of any bitmap, beside it.
QString copperMask(const QString &bitmapPath, const QList<TraceColour> &copper);

// A realistic board of this size at 600 dpi (parts, their tracks, buses, pours with reliefs,
// writing), copper in realisticCopper on a green board, drawn flat or as a colour-matched
// noisy scan would find it; made when missing.
QString realisticBitmap(const QString &folder, QSize size, bool noisy);
constexpr TraceColour realisticCopper = 0x3375c8; // #C87533

} // namespace BoardFiles
