#pragma once

#include "ConvertOptions.h"

#include <QImage>

// Trace colours in the order given, without repeats, picks read from `picture`; colours that
// carry no tolerance take `tolerance`. Throws OstrelError for a pixel off the picture.
QList<PickedColour> resolveColours(const QList<ConvertOptions::ColourSource> &sources,
                                   double tolerance, const QImage &picture);
