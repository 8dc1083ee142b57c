#pragma once

#include "objects/BoardObjects.h"

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <cstdint>
#include <vector>

// Boards drawn from a list of true objects, to check the recognition against what is known to be
// there. Pixel (c, r) is copper when its centre lies in a drawn shape, as a photo plotter would
// expose it at the scan's resolution.

constexpr double pixelsPerMil = 0.6; // the boards are drawn at 600 dpi

// A copper pour over `area`: pads inside it get a clearance gap all round and four spokes of
// `spokeWidth` (a thermal relief), tracks that end inside it join it.
struct TruePour
{
    QRectF area;
    double gap = 0;
    double spokeWidth = 0;
};

struct TrueBoard
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<TrackSegment> tracks;
    // By index in tracks: whether the track is a short chord of a curve (drawn as arcs are
    // routed); tracks past its end are straight.
    std::vector<bool> curved;
    std::vector<Pad> pads;
    // The radius of each rectangular pad's rounded corners, by index in pads; pads past its end
    // have sharp corners.
    std::vector<double> padCorners;
    std::vector<TruePour> pours;
    std::vector<TrackSegment> textStrokes; // letters: copper, but no track
    // The part of each pad by index (-1: a via, or a pad of no part); empty when not known.
    std::vector<int> padParts;
};

// The copper exactly as drawn.
CopperRows drawBoard(const TrueBoard &board);

// The copper as matching a scan with a colour tolerance finds it: edges softened and rough, now
// slightly eaten away and now slightly grown, and a few specks of copper and of bare board.
CopperRows drawNoisyScan(const TrueBoard &board, std::uint64_t seed);

// A small board at 600 dpi with one of each: tracks at 0, 45, 90 degrees and an odd angle, a bus,
// every pad shape with and without a drill, vias, a T junction, a pour with thermal reliefs,
// letters.
TrueBoard sampleBoard();

// A realistic board of the given size at 600 dpi, filled with parts, their tracks, buses, power
// tracks, pours with reliefs and writing, made the same way every time for a seed.
TrueBoard realisticBoard(QSize size, std::uint64_t seed);

// The distance from p to the segment from a to b.
double distanceToSegment(QPointF p, QPointF a, QPointF b);
