#pragma once

#include "shapes/CopperRows.h"
#include "sides/SideTransform.h"

#include <QImage>
#include <QPoint>
#include <QSize>

// The pixel of the bottom picture, as scanned (seen from below), that lies under a point of the
// top picture; outside the scan for points the bottom does not reach.
QPoint scannedBottomPixel(QPointF top, const SideTransform &transform, int scannedWidth);

// The bottom scan (Format_BGR888, as scanned) laid onto the top picture, `topSize`, unmirrored
// and turned into the top's frame: each pixel the scan's pixel under its centre, so its colours
// are the scan's own. Grey where the scan does not reach.
QImage alignedBottomPicture(const QImage &scanned, const SideTransform &transform, QSize topSize);

// Both sides seen through the board: the top and the bottom scan laid onto it faded into one,
// the top's copper tinted red, the bottom's (in the top's frame) blue, where both lie violet.
// Format_BGR888; the laid bottom is made a row at a time, never whole.
QImage seeThroughPicture(const QImage &top, const QImage &scannedBottom,
                         const SideTransform &transform, const CopperRows &topCopper,
                         const CopperRows &alignedBottomCopper);
