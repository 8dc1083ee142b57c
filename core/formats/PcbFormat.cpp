#include "formats/PcbFormat.h"

#include "formats/MilGrid.h"
#include "formats/RecordWriter.h"

namespace {

class PcbWriter final : public ShapeWriter
{
public:
    explicit PcbWriter(const OutputSettings &settings)
        : ShapeWriter(settings), m_grid(settings), m_layer(std::to_string(settings.layer))
    {
    }

    void header(std::string &out) override { out += "PCB FILE 4\r\n"; }
    void trailer(std::string &out) override { out += "1\r\nENDPCB\r\n"; }

    void track(std::string &out, const TrackShape &track) override
    {
        const std::int64_t y = m_grid.trackY(track);
        const std::string &width = settings().widthText;
        RecordWriter record(out,
                            16 + 4 * RecordWriter::longestNumber + width.size() + m_layer.size());
        record.text("FT\r\n");
        record.number(m_grid.trackX1(track));
        record.text(" ");
        record.number(y);
        record.text(" ");
        record.number(m_grid.trackX2(track));
        record.text(" ");
        record.number(y);
        record.text(" ");
        record.text(width);
        record.text(" ");
        record.text(m_layer);
        record.text(" 1\r\n");
    }

    // A fill covers its corners' mils exactly, so neighbouring fills share their edges.
    void rect(std::string &out, const RectShape &rect) override
    {
        RecordWriter record(out, 10 + 4 * RecordWriter::longestNumber + m_layer.size());
        record.text("FF\r\n");
        record.number(m_grid.x(rect.left));
        record.text(" ");
        record.number(m_grid.y(rect.bottom));
        record.text(" ");
        record.number(m_grid.x(rect.right));
        record.text(" ");
        record.number(m_grid.y(rect.top));
        record.text(" ");
        record.text(m_layer);
        record.text("\r\n");
    }

private:
    MilGrid m_grid;
    std::string m_layer;
};

} // namespace

const OutputFormat &pcbFormat()
{
    static const OutputFormat format{
        QStringLiteral("PCB"),
        {QStringLiteral("pcb")},
        QStringLiteral("PCB|*.PCB"),
        QStringLiteral(".PCB"),
        {ShapeKind::Tracks, ShapeKind::Rects},
        [](const OutputSettings &settings) -> std::unique_ptr<ShapeWriter> {
            return std::make_unique<PcbWriter>(settings);
        },
    };
    return format;
}
