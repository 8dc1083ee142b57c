#pragma once

#include "ObjectBoards.h"

#include <QString>

// How well recognised objects match the true ones, by the measures the product is judged on.
struct ObjectScores
{
    double trackLength = 0;    // true centre-line length
    double trackFound = 0;     // share of it covered by a found track of the right width
    double curveLength = 0;    // true centre-line length along curves
    double curveFound = 0;     // share of it covered by a found arc of the right width
    double foundLength = 0;    // found centre-line length
    double foundOnObjects = 0; // share of it lying on a true track or pad
    double foundInPours = 0;   // share of it inside a true pour and on no true track or pad
    int truePads = 0;
    double padsFound = 0; // share of true pads found (centre, size, shape, drill)
    int foundPads = 0;
    double padsReal = 0;     // share of found pads that are true ones
    double viasFound = 0;    // share of true vias found as vias
    int trueSurfacePads = 0; // without a drill
    double surfacePadsFound = 0;
    int trueDrilledPads = 0; // vias not counted
    double drilledPadsFound = 0;
    int truePourPads = 0; // pads inside a pour
    double pourPadsFound = 0;
    int trueParts = 0;           // parts of two or more pads (when the board knows them)
    double partsWhole = 0;       // share of them found as one part, all its pads and no other
    int truePartPads = 0;        // their pads
    double partPadsGrouped = 0;  // share found in one part with most of their siblings found
    double overlap = 0;          // intersection over union of everything drawn back and the copper
    std::size_t objects = 0;     // tracks + arcs + pads + pieces of the rest + pours
    std::size_t trueObjects = 0; // true tracks + pads + pours
    std::size_t runs = 0;        // runs of the copper, one track each before
    std::size_t restPieces = 0;
    std::size_t pourPieces = 0;

    QString summary() const;
};

// Found arcs count as the straight pieces within 1/10 pixel of them.
// Tolerances: a track sample matches within max(1.5, width / 4) pixels with a width within
// max(1.5 pixels, 15 %); a pad within 2 pixels, 15 % of its size and 20 % of its drill.
ObjectScores scoreObjects(const TrueBoard &truth, const CopperRows &copper,
                          const BoardObjects &found);

// Whether a found pad matches a true one by those tolerances, and lies at the same angle (to 5
// degrees; a quarter turn with its sides swapped is the same pad).
bool padMatches(const Pad &truth, const Pad &found);
