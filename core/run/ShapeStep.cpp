#include "run/ShapeStep.h"

#include "objects/BoardObjects.h"
#include "run/BandQueue.h"
#include "run/RunHandOver.h"
#include "shapes/CopperRows.h"
#include "shapes/PolygonTracer.h"
#include "shapes/RectMerger.h"

#include <QThread>
#include <algorithm>
#include <map>

namespace {

// Records go to the file once this many bytes are in hand, and at the end of each band.
constexpr std::size_t handOverBytes = 128 * 1024;

// The runs of one row, all list items together: the copper of the row.
template <class OnRun> void forEachCopperRun(const BandRuns &band, std::size_t row, OnRun &&onRun)
{
    std::size_t i = band.rowStart[row];
    const std::size_t end = band.rowStart[row + 1];
    while (i < end) {
        PixelRun run{band.runs[i].first, band.runs[i].end};
        while (++i < end && band.runs[i].first == run.end)
            run.end = band.runs[i].end;
        onRun(run);
    }
}

// Fills the holes of at most `pixels` pixels; true when the area itself is that small, to be
// left out. A hole's area counts the islands in it, which go with it.
bool despeckle(PolygonShape &polygon, std::int64_t pixels)
{
    std::int64_t area = doubledArea(polygon.outline);
    for (const Contour &hole : polygon.holes)
        area += doubledArea(hole); // negative
    if (area <= 2 * pixels)
        return true;
    std::erase_if(polygon.holes,
                  [pixels](const Contour &hole) { return -doubledArea(hole) <= 2 * pixels; });
    return false;
}

} // namespace

ShapeStep::ShapeStep(const Plan &plan, ShapeWriter *writer, std::shared_ptr<BandQueue> queue,
                     RunHandOver &run)
    : RunWorker(std::move(queue), run), m_shapes(plan.shapes), m_writer(writer),
      m_width(plan.pictureWidth), m_dotsPerInch(plan.dotsPerInch),
      m_restAsPolygons(plan.restAsPolygons), m_despecklePixels(plan.despecklePixels)
{
    m_writer->setFlush([this](std::string &records) { handOver(0, records); });
}

void ShapeStep::work()
{
    RectMerger merger(m_width);
    CopperRows copper(m_width); // polygons and objects need every row before they start
    std::vector<PixelRun> row;
    while (std::optional<BandRuns> band = queue().next()) {
        const auto rows = std::size_t(band->rowCount);
        if (m_shapes == ShapeKind::Tracks) {
            for (const TrackShape &track : band->runs)
                m_writer->track(m_records, track);
            m_shapesInHand += std::int64_t(band->runs.size());
        } else {
            for (std::size_t r = 0; r < rows; ++r) {
                if (m_shapes == ShapeKind::Rects) {
                    row.clear();
                    forEachCopperRun(*band, r, [&](PixelRun run) { row.push_back(run); });
                    merger.addRow(row, [this](const RectShape &rect) { writeRect(rect); });
                } else {
                    forEachCopperRun(*band, r, [&](PixelRun run) { copper.addRun(run); });
                    copper.endRow();
                }
            }
        }
        handOver(std::int32_t(rows), m_records);
    }
    if (queue().stopped())
        return;
    switch (m_shapes) {
    case ShapeKind::Tracks:
        break;
    case ShapeKind::Rects:
        merger.finish([this](const RectShape &rect) { writeRect(rect); });
        break;
    case ShapeKind::Polygons:
        writePolygons(copper);
        break;
    case ShapeKind::Objects:
        writeObjects(std::move(copper));
        break;
    }
    handOver(0, m_records);
}

void ShapeStep::written()
{
    ++m_shapesInHand;
    if (m_records.size() >= handOverBytes)
        handOver(0, m_records);
}

void ShapeStep::writeRect(const RectShape &rect)
{
    m_writer->rect(m_records, rect);
    written();
}

void ShapeStep::writePolygons(const CopperRows &copper, bool pours)
{
    tracePolygons(copper, [this, pours](PolygonShape &&polygon) {
        if (m_despecklePixels > 0 && despeckle(polygon, m_despecklePixels))
            return;
        if (pours)
            m_writer->pour(m_records, polygon);
        else
            m_writer->polygon(m_records, polygon);
        written();
    });
}

void ShapeStep::writeObjects(CopperRows copper)
{
    RecognitionSettings settings;
    settings.dotsPerInch = m_dotsPerInch;
    settings.threads = std::max(1, QThread::idealThreadCount());
    BoardObjects objects = recogniseObjects(copper, settings);
    copper = CopperRows(); // the pours and the rest are all the copper still needed
    // The pours and the rest go first: a Gerber polygon clears its holes in whatever was drawn
    // before it, and pads inside a pour's clearance must stay.
    if (m_restAsPolygons) {
        writePolygons(objects.pours, true);
        writePolygons(objects.rest);
    } else {
        // Formats without polygons fill both with rectangles.
        for (const CopperRows *rows : {&objects.pours, &objects.rest}) {
            RectMerger merger(m_width);
            for (std::int32_t r = 0; r < rows->height(); ++r)
                merger.addRow(rows->row(r), [this](const RectShape &rect) { writeRect(rect); });
            merger.finish([this](const RectShape &rect) { writeRect(rect); });
        }
    }
    objects.pours = CopperRows();
    objects.rest = CopperRows();
    // Pads before tracks: Gerber readers differ on whether a flash's hole shows what lies under
    // it, so nothing does.
    writePads(objects.pads);
    for (const TrackSegment &track : objects.tracks) {
        m_writer->trackSegment(m_records, track);
        written();
    }
    for (const TrackArc &arc : objects.arcs) {
        m_writer->trackArc(m_records, arc);
        written();
    }
}

// Pads alone in their order; a part's pads together, by their numbers, where its first pad comes.
void ShapeStep::writePads(const std::vector<Pad> &pads)
{
    std::map<int, std::vector<Pad>> parts;
    for (const Pad &pad : pads)
        if (pad.footprint > 0)
            parts[pad.footprint].push_back(pad);
    for (auto &[number, part] : parts)
        std::sort(part.begin(), part.end(),
                  [](const Pad &a, const Pad &b) { return a.number < b.number; });
    for (const Pad &pad : pads) {
        if (pad.footprint == 0) {
            m_writer->pad(m_records, pad);
            written();
            continue;
        }
        const auto part = parts.find(pad.footprint);
        if (part == parts.end())
            continue; // written with its first pad
        m_writer->footprint(m_records, part->second);
        for (std::size_t k = 0; k < part->second.size(); ++k)
            written();
        parts.erase(part);
    }
}

void ShapeStep::handOver(std::int32_t rows, std::string &records)
{
    runHandOver().handOver(rows, records, m_writer->lastLineId(), m_shapesInHand);
    records.clear();
    m_shapesInHand = 0;
}
