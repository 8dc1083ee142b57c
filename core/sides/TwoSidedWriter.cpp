#include "sides/TwoSidedWriter.h"

#include "shapes/PolygonTracer.h"

#include <algorithm>

namespace {

constexpr std::int32_t topCopperLayer = 1;
constexpr std::int32_t bottomCopperLayer = 6;
constexpr std::size_t sinkBytes = 128 * 1024;

class SideWriting
{
public:
    SideWriting(std::unique_ptr<ShapeWriter> writer, const std::function<void(std::string &)> &sink,
                std::string &records)
        : m_writer(std::move(writer)), m_sink(sink), m_records(records)
    {
        m_writer->setFlush(sink);
    }

    ShapeWriter &writer() { return *m_writer; }
    std::int64_t written() const { return m_written; }

    // The rest first, then pads, then tracks, as a one-sided conversion writes them, each with
    // its net.
    template <class NetAt>
    void write(const BoardObjects &objects, NetAt &&netAt, const std::vector<std::int32_t> &padNets,
               const std::vector<std::int32_t> &trackNets)
    {
        tracePolygons(objects.rest, [&](PolygonShape &&polygon) {
            // An outline starts at the top-left corner of a pixel of its area.
            const GridPoint first = polygon.outline.front();
            m_writer->setNet(netAt(QPointF(first.x + 0.5, first.y + 0.5)));
            m_writer->polygon(m_records, polygon);
            done();
        });
        for (std::size_t i = 0; i < objects.pads.size(); ++i) {
            m_writer->setNet(padNets[i]);
            m_writer->pad(m_records, objects.pads[i]);
            done();
        }
        for (std::size_t i = 0; i < objects.tracks.size(); ++i) {
            m_writer->setNet(trackNets[i]);
            m_writer->trackSegment(m_records, objects.tracks[i]);
            done();
        }
        m_writer->setNet(0);
    }

private:
    void done()
    {
        ++m_written;
        if (m_records.size() >= sinkBytes)
            m_sink(m_records);
    }

    std::unique_ptr<ShapeWriter> m_writer;
    const std::function<void(std::string &)> &m_sink;
    std::string &m_records;
    std::int64_t m_written = 0;
};

} // namespace

std::int64_t writeTwoSidedBoard(const TwoSidedBoard &board, const OutputFormat &format,
                                std::int32_t xres, std::int32_t yres,
                                const std::function<void(std::string &)> &sink)
{
    OutputSettings settings;
    settings.pictureWidth = board.width;
    settings.pictureHeight = board.height;
    settings.xres = xres;
    settings.yres = yres;
    settings.layer = topCopperLayer;
    settings.netCount = board.netCount;
    std::string records;
    SideWriting top(format.createWriter(settings), sink, records);
    settings.layer = bottomCopperLayer;
    settings.footprintsBefore = std::int32_t(std::count_if(
        board.top.pads.begin(), board.top.pads.end(), [](const Pad &pad) { return !pad.via; }));
    SideWriting bottom(format.createWriter(settings), sink, records);

    top.writer().header(records);
    top.write(
        board.top, [&board](QPointF p) { return board.topNetAt(p); }, board.topPadNets,
        board.topTrackNets);
    bottom.write(
        board.bottom, [&board](QPointF p) { return board.bottomNetAt(p); }, board.bottomPadNets,
        board.bottomTrackNets);
    top.writer().trailer(records);
    sink(records);
    return top.written() + bottom.written();
}
