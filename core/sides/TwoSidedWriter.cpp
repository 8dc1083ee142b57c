#include "sides/TwoSidedWriter.h"

#include "shapes/PolygonTracer.h"

#include <algorithm>

namespace {

constexpr std::int32_t topCopperLayer = 1;
constexpr std::int32_t bottomCopperLayer = 6;
constexpr std::size_t sinkBytes = 128 * 1024;

// The objects of one side with their nets, and the drilled pads of the other side, which pass
// through this one too.
struct SideObjects
{
    const BoardObjects &objects;
    std::function<std::int32_t(QPointF)> netAt;
    const std::vector<std::int32_t> &padNets;
    const std::vector<std::int32_t> &trackNets;
    const BoardObjects *otherSide = nullptr;
    const std::vector<std::int32_t> *otherPadNets = nullptr;
};

SideObjects topObjects(const TwoSidedBoard &board)
{
    return {board.top, [&board](QPointF p) { return board.topNetAt(p); }, board.topPadNets,
            board.topTrackNets};
}

SideObjects bottomObjects(const TwoSidedBoard &board)
{
    return {board.bottom, [&board](QPointF p) { return board.bottomNetAt(p); }, board.bottomPadNets,
            board.bottomTrackNets};
}

class SideWriting
{
public:
    SideWriting(std::unique_ptr<ShapeWriter> writer, const RecordSink &sink)
        : m_writer(std::move(writer)), m_sink(sink)
    {
        m_writer->setFlush(sink);
    }

    ShapeWriter &writer() { return *m_writer; }
    std::string &records() { return m_records; }
    std::int64_t written() const { return m_written; }

    // The pours and the rest first, then pads, then tracks, as a one-sided conversion writes
    // them.
    void write(const SideObjects &side)
    {
        for (const bool pours : {true, false})
            tracePolygons(pours ? side.objects.pours : side.objects.rest,
                          [&](PolygonShape &&polygon) {
                              // An outline starts at the top-left corner of a pixel of its area.
                              const GridPoint first = polygon.outline.front();
                              m_writer->setNet(side.netAt(QPointF(first.x + 0.5, first.y + 0.5)));
                              if (pours)
                                  m_writer->pour(m_records, polygon);
                              else
                                  m_writer->polygon(m_records, polygon);
                              done();
                          });
        for (std::size_t i = 0; i < side.objects.pads.size(); ++i)
            writePad(side.objects.pads[i], side.padNets[i]);
        if (side.otherSide)
            for (std::size_t i = 0; i < side.otherSide->pads.size(); ++i)
                if (side.otherSide->pads[i].drill > 0)
                    writePad(side.otherSide->pads[i], (*side.otherPadNets)[i]);
        for (std::size_t i = 0; i < side.objects.tracks.size(); ++i) {
            m_writer->setNet(side.trackNets[i]);
            m_writer->trackSegment(m_records, side.objects.tracks[i]);
            done();
        }
        m_writer->setNet(0);
    }

    void flush() { m_sink(m_records); }

private:
    void writePad(const Pad &pad, std::int32_t net)
    {
        m_writer->setNet(net);
        m_writer->pad(m_records, pad);
        done();
    }

    void done()
    {
        ++m_written;
        if (m_records.size() >= sinkBytes)
            m_sink(m_records);
    }

    std::unique_ptr<ShapeWriter> m_writer;
    const RecordSink &m_sink;
    std::string m_records;
    std::int64_t m_written = 0;
};

OutputSettings sideSettings(const TwoSidedBoard &board, std::int32_t dotsPerInch,
                            std::int32_t layer)
{
    OutputSettings settings;
    settings.pictureWidth = board.width;
    settings.pictureHeight = board.height;
    settings.xres = settings.yres = dotsPerInch;
    settings.layer = layer;
    settings.netCount = board.netCount;
    return settings;
}

} // namespace

std::int64_t writeTwoSidedBoard(const TwoSidedBoard &board, const OutputFormat &format,
                                std::int32_t dotsPerInch, const RecordSink &sink)
{
    SideWriting top(format.createWriter(sideSettings(board, dotsPerInch, topCopperLayer)), sink);
    OutputSettings bottomSettings = sideSettings(board, dotsPerInch, bottomCopperLayer);
    bottomSettings.footprintsBefore = std::int32_t(std::count_if(
        board.top.pads.begin(), board.top.pads.end(), [](const Pad &pad) { return !pad.via; }));
    SideWriting bottom(format.createWriter(bottomSettings), sink);

    top.writer().header(top.records());
    top.write(topObjects(board));
    top.flush();
    bottom.write(bottomObjects(board));
    bottom.flush();
    top.writer().trailer(top.records());
    top.flush();
    return top.written() + bottom.written();
}

std::int64_t writeTwoSidedLayers(const TwoSidedBoard &board, const OutputFormat &format,
                                 std::int32_t dotsPerInch, const RecordSink &topSink,
                                 const RecordSink &bottomSink)
{
    std::int64_t written = 0;
    for (const bool onTop : {true, false}) {
        SideWriting side(format.createWriter(sideSettings(
                             board, dotsPerInch, onTop ? topCopperLayer : bottomCopperLayer)),
                         onTop ? topSink : bottomSink);
        SideObjects objects = onTop ? topObjects(board) : bottomObjects(board);
        objects.otherSide = onTop ? &board.bottom : &board.top;
        objects.otherPadNets = onTop ? &board.bottomPadNets : &board.topPadNets;
        side.writer().header(side.records());
        side.write(objects);
        side.writer().trailer(side.records());
        side.flush();
        written += side.written();
    }
    return written;
}
