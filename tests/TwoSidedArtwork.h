#pragma once

#include "ObjectBoards.h"
#include "sides/SideTransform.h"

#include <QImage>
#include <QSize>
#include <utility>
#include <vector>

// A two-sided artwork: the top, and the bottom as it lies under the top (the top's frame, seen
// from the top). Drilled pads pierce both.
struct Artwork
{
    TrueBoard top;
    TrueBoard bottom;
};

// The sample board on top; under it a ring for each of its holes but every ninth, tracks
// between some of them and three vias the top does not show.
Artwork sampleArtwork();

// A board whose nets cross from side to side: two rows of through-hole pads A1..A4 (y 200) and
// B1..B4 (y 600), vias, surface pads and a pour. Its true nets: 1 {A1, B1} on the top; 2 {A2,
// A3, B2, B3} by a top track and two bottom ones; 3 {A4, V1, T1} from the top through a via to a
// bottom surface pad (y 400); 4 {B4, V2} through a pour on the top around x 600..1100, y 800;
// 5 {S1, S2} on the top (y 450). P1 stands alone.
struct NetArtwork
{
    Artwork art;
    std::vector<std::pair<QPointF, int>> padNets; // where each pad is, and its net (0 none)
};
NetArtwork netArtwork();

// The transform that lays a mirrored bottom scan of `scanSize` onto the top turned, scaled, and
// with the centres of the two pictures `offset` apart.
SideTransform trueTransform(double degrees, double scale, QPointF offset, const TrueBoard &top,
                            QSize scanSize);

// The bottom as its mirrored scan shows it: every shape taken back through the transform.
TrueBoard mirroredScan(const TrueBoard &bottom, const SideTransform &t, QSize scanSize);

// Copper in #C87533 on white, mirrored left to right when asked (a bottom as scanned).
QImage pictureOf(const CopperRows &copper, bool mirrored);
