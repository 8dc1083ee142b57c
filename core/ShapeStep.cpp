#include "ShapeStep.h"

#include "BandQueue.h"
#include "BlockingCall.h"
#include "ConversionRun.h"
#include "shapes/CopperRows.h"
#include "shapes/PolygonTracer.h"
#include "shapes/RectMerger.h"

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

} // namespace

ShapeStep::ShapeStep(ShapeKind shapes, ShapeWriter *writer, std::int32_t pictureWidth,
                     std::shared_ptr<BandQueue> queue, ConversionRun *run)
    : RunWorker(std::move(queue), run), m_shapes(shapes), m_writer(writer), m_width(pictureWidth)
{
}

void ShapeStep::work()
{
    RectMerger merger(m_width);
    CopperRows copper(m_width); // polygons need every row before the first can be traced
    const auto writeRect = [this](const RectShape &rect) {
        m_writer->rect(bs, rect);
        ++m_shapesInHand;
    };
    std::vector<PixelRun> row;
    while (std::optional<BandRuns> band = queue().next()) {
        const std::size_t rows = band->rowStart.size() - 1;
        switch (m_shapes) {
        case ShapeKind::Tracks:
            for (const TrackShape &track : band->runs) {
                m_writer->track(bs, track);
                ++m_shapesInHand;
                if (bs.size() >= handOverBytes)
                    handOver(0);
            }
            break;
        case ShapeKind::Rects:
            for (std::size_t r = 0; r < rows; ++r) {
                row.clear();
                forEachCopperRun(*band, r, [&](PixelRun run) { row.push_back(run); });
                merger.addRow(row, writeRect);
                if (bs.size() >= handOverBytes)
                    handOver(0);
            }
            break;
        case ShapeKind::Polygons:
            for (std::size_t r = 0; r < rows; ++r) {
                forEachCopperRun(*band, r, [&](PixelRun run) { copper.addRun(run); });
                copper.endRow();
            }
            break;
        }
        handOver(std::int32_t(rows));
    }
    if (queue().stopped())
        return;
    if (m_shapes == ShapeKind::Rects)
        merger.finish(writeRect);
    if (m_shapes == ShapeKind::Polygons) {
        tracePolygons(copper, [this](PolygonShape &&polygon) {
            m_writer->polygon(bs, polygon);
            ++m_shapesInHand;
            if (bs.size() >= handOverBytes)
                handOver(0);
        });
    }
    handOver(0);
}

void ShapeStep::handOver(std::int32_t rows)
{
    ConversionRun *run = conversionRun();
    const std::int32_t lastLineId = m_writer->lastLineId();
    const qint64 shapes = m_shapesInHand;
    callOnOwnerThread(run, [this, run, rows, lastLineId, shapes] {
        if (rows > 0)
            run->StepProgress(rows);
        if (!bs.empty())
            run->WriteRecord(bs, lastLineId, shapes);
    });
    bs.clear();
    m_shapesInHand = 0;
}
