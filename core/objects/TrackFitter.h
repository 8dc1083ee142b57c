#pragma once

#include "objects/BoardObjects.h"
#include "objects/DepthMap.h"
#include "objects/SkeletonGraph.h"

#include <optional>
#include <vector>

// What lies at a node of the skeleton, for the tracks that end there.
struct NodeEnd
{
    enum Kind
    {
        Open,     // a track's own end: it stops where the copper stops
        Junction, // tracks meet: they end at one common point
        AtPad,    // the track runs into a pad: it ends at the pad's centre
        Fixed,    // the track stops at the skeleton's end (copper goes on as a pour)
    };
    Kind kind = Open;
    QPointF padCentre;
};

struct TrackPieces
{
    std::vector<TrackSegment> tracks;
    std::vector<TrackArc> arcs;
};

// Straight segments and arcs along the chains chosen by `use`, fitted to the copper: each chain
// is split where it bends, each piece's centre line and width are measured across the copper,
// and the pieces are joined again where chains and bends meet. A stretch that follows a circle
// clearly better than a single bend does is an arc, measured across along its radii. Pieces
// narrower or wider than the settings' track widths are no tracks and are left out. The chains
// are shared among the settings' threads.
TrackPieces fitTracks(const SkeletonGraph &graph, const std::vector<bool> &use,
                      const std::vector<NodeEnd> &nodeEnds, const DepthMap &depth,
                      const RecognitionSettings &settings);
