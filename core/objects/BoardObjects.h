#pragma once

#include "picture/PictureResolution.h"
#include "shapes/CopperRows.h"

#include <QPointF>
#include <atomic>
#include <vector>

// The objects of a board as recognised in its copper, in picture pixels: x to the right, y down,
// (0, 0) the picture's top-left corner, so pixel (c, r) has its centre at (c + 0.5, r + 0.5).

// A straight piece of track along its centre line, drawn as a round-capped stroke.
struct TrackSegment
{
    QPointF from;
    QPointF to;
    double width = 0;

    friend bool operator==(const TrackSegment &, const TrackSegment &) = default;
};

// A piece of track along a circle: from its start through a point on it to its end, drawn as a
// round-capped stroke. The middle point lies halfway along the circle between the ends.
struct TrackArc
{
    QPointF from;
    QPointF middle;
    QPointF to;
    double width = 0;

    friend bool operator==(const TrackArc &, const TrackArc &) = default;
};

enum class PadShape
{
    Round,  // a disc: width == height
    Rect,   // a rectangle
    Oblong, // a rectangle with round ends across its shorter side
};

struct Pad
{
    QPointF centre;
    double width = 0;  // along x before the turn
    double height = 0; // along y before the turn
    PadShape shape = PadShape::Round;
    double angleDegrees = 0; // turn about the centre; found pads have 0 (they lie along x or y)
    double drill = 0;        // hole diameter; 0 for a surface pad without a hole
    bool via = false;        // a small round pad with a hole that joins tracks only
    int footprint = 0;       // pads with the same number k >= 1 are one part; 0: a pad alone
    int number = 0;          // its number in the part, 1 and up along its rows

    friend bool operator==(const Pad &, const Pad &) = default;
};

struct BoardObjects
{
    std::vector<TrackSegment> tracks;
    std::vector<TrackArc> arcs; // tracks whose centre line follows a circle
    std::vector<Pad> pads;
    // The copper no track or pad explains (text, odd shapes), pixel for pixel.
    CopperRows rest;
    // The pours, pixel for pixel: copper wider than any track, with the spokes and necks that tie
    // it together; its holes are the clearances round what lies inside. Each piece is one pour.
    CopperRows pours;
};

// What helps to tell objects apart. Sizes are in mils and are judged at the resolution.
struct RecognitionSettings
{
    double dotsPerInch = defaultDotsPerInch;
    double minTrackWidthMils = 4;  // narrower lines are flaws of the scan
    double speckMils = 6;          // lone copper smaller than a disc this wide is a speck
    double maxTrackWidthMils = 60; // wider copper is a pour unless it is a pad
    double minPadMils = 14;        // smaller blobs stay copper
    double minRowPadMils = 9.5;    // unless in a row of pads like them (fine pitch: a scan's
                                   // noise eats a 0.3 mm pad down to 10 mil)
    double maxPadMils = 250;       // larger blobs are pours
    double minDrillMils = 8;       // smaller holes are flaws in the copper
    double maxDrillMils = 160;
    double maxViaMils = 45;         // round drilled pads up to this size are vias
    double maxClearanceMils = 125;  // bare holes in copper up to this size across are a pour's
                                    // clearances round what lies in it (or drills)
    double partPadGapMils = 60;     // pads of one part stand at most this far apart along their row
                                    // (or twice their size)
    double maxTextHeightMils = 120; // a lone piece of copper up to this size without pads stays
                                    // copper: letters, marks

    // How the fitting judges what it sees, in pixels or as shares: the same at any resolution.
    double padMargin = 3;        // a pad's copper reaches this far past its fitted outline
    double spurPerDepth = 1.5;   // side branches shorter than this many half-widths of their
    double spurSlack = 3;        // line, plus this, are edge noise on the line
    double padDropShare = 0.25;  // depth falling by this share past the deepest point ends a blob
    double padSwell = 1.3;       // a surface pad is this much deeper than the track leading in
    double padOverTrack = 1.25;  // and this much wider than that track
    double padAspect = 4;        // pads are at most this many times as long as wide,
    double rowPadAspect = 8;     // or this many in a row of pads like them
    double padEndings = 4;       // of 8 rays from a pad, at least this many end nearby
    double padReachPerDepth = 3; // a line stopping within this many half-widths (plus
    double padReachSlack = 4;    // this) of a pad and joined to it straight runs into it
    double spokePerDepth = 6;    // lines at a pour shorter than this many half-widths are spokes
    double solidInside = 25;     // a pad is there when at most 1 pixel in this many inside is bare
    double drillAspect = 1.25;   // a hole whose box is longer than this ratio is not round
    double drillFillLow = 0.65;  // a disc fills pi/4 of its box: holes filling less or
    double drillFillHigh = 0.95; // more are other shapes
    double drilledExplained = 0.5;   // share of rays a drilled pad's outline must explain
    double surfaceExplained = 0.55;  // more for a surface pad: no hole vouches for it
    double rayToleranceShare = 0.06; // a ray ends on an outline within this share of the pad's size
    double rayToleranceLeast = 1;    // or within this many pixels
    double oblongAspect = 1.15;      // nearly square boxes are not tried as oblongs
    double turnedLead = 0.1;         // a pad turned by 45 degrees explains this share of the
                                     // rays more than the best upright shape (rough edges of
                                     // round pads fit a turned square nearly as well)
    double runOnDepthShare = 0.35;   // copper this deep (a share of a turned pad's width) past
                                     // both its ends makes it a piece of a 45-degree track
    double cornersTellBelow = 16;    // pads narrower than this many pixels are too narrow for
    double rectCornerFill = 0.45;    // rays to tell a rectangle from an oblong: their corners
                                     // beyond round ends this full of copper (rounded corners
                                     // fill about 3/4) make a rectangle
    double bendPerDepth = 0.3;       // a centre line leaving a straight piece by this many
                                     // half-widths bends there
    double arcPerDepth = 0.25;       // a centre line within this many half-widths (at least
    double arcLeast = 1;             // this many pixels) of a circle may follow it, if a
    double arcOverBend = 2;          // single bend fits it this many times worse
    double arcRadiusPerWidth = 2;    // and its circle's radius and its length are at least
    double arcLengthPerWidth = 2;    // this many track widths: tighter curves are rings round
                                     // holes, shorter ones knots
    double widthSpreadShare = 0.15;  // cuts wider or narrower by this share are joints, not track
    double rowSizeShare = 0.08;      // pads this close in size are of one kind in a row
    double rowLengthShare = 0.12;    // and this close in length (noise shortens pads' ends)
    int rowMaxSkipped = 5;           // a row may skip this many pitches and still be one row
    int rowMaxBeyond = 2;            // and go on this many pitches past the pads found
    double rowGapBare = 0.8;         // share of bare board between neighbours in a row
    double rowPadRing = 0.15;        // most copper round a pad that needs a row to stand: its
                                     // tracks cross the ring round it, letters' strokes cover it
    int threads = 2;
    // Checked between the steps: once set, the recognition ends early with part of the objects,
    // for a caller that no longer wants them.
    const std::atomic<bool> *cancelled = nullptr;

    double pixels(double mils) const { return mils * dotsPerInch / 1000; }
};

BoardObjects recogniseObjects(const CopperRows &copper,
                              const RecognitionSettings &settings = RecognitionSettings());
