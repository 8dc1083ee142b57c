#pragma once

#include "objects/BoardObjects.h"

#include <QRect>
#include <QRectF>
#include <QSize>
#include <cstdint>
#include <vector>

// The tracks and pads recognised on a picture, with a grid of square cells over the picture that
// lists the objects reaching into each cell, so that a paint visits only the objects in view.
// Made on a worker thread and never changed afterwards.
class ObjectIndex
{
public:
    ObjectIndex(std::vector<TrackSegment> tracks, std::vector<Pad> pads, QSize picture);

    const std::vector<TrackSegment> &tracks() const { return m_tracks; }
    const std::vector<Pad> &pads() const { return m_pads; }
    qsizetype viaCount() const { return m_viaCount; }

    // Appends every object that reaches into the cells the area (picture pixels) meets to `out`,
    // each once: a track as its index in tracks(), a pad as tracks().size() + its index in pads().
    void objectsIn(QRectF area, std::vector<std::uint32_t> &out) const;

    // Memory held, the objects included.
    qsizetype bytes() const;

    // What a track or a pad covers, in picture pixels.
    static QRectF boundsOf(const TrackSegment &track);
    static QRectF boundsOf(const Pad &pad);

private:
    // Cells of the grid the bounds reach into; empty when none.
    QRect cellsOf(QRectF bounds) const;

    std::vector<TrackSegment> m_tracks;
    std::vector<Pad> m_pads;
    qsizetype m_viaCount = 0;
    int m_cellSize = 1;
    QSize m_grid;
    // The objects of cell k (row by row) are m_entries[m_cellStart[k]] up to the next cell's.
    std::vector<std::uint32_t> m_cellStart;
    std::vector<std::uint32_t> m_entries;
    // Per object, the first cell it is listed in: column, and row times 2^16.
    std::vector<std::uint32_t> m_firstCell;
};
