#include "formats/PcbFormat.h"

#include "formats/MilGrid.h"
#include "formats/RecordWriter.h"

#include <cmath>
#include <numbers>

namespace {

// The layer the format's multi-layer pads go on: through every copper layer.
constexpr std::string_view multiLayer = "13";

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
        trackRecord(out, m_grid.trackX1(track), y, m_grid.trackX2(track), y, settings().widthText);
    }

    // A fill covers its corners' mils exactly, so neighbouring fills share their edges.
    void rect(std::string &out, const RectShape &rect) override
    {
        fillRecord(out, m_grid.x(rect.left), m_grid.y(rect.bottom), m_grid.x(rect.right),
                   m_grid.y(rect.top));
    }

    void trackSegment(std::string &out, const TrackSegment &track) override
    {
        trackRecord(out, m_grid.xAt(track.from.x()), m_grid.yAt(track.from.y()),
                    m_grid.xAt(track.to.x()), m_grid.yAt(track.to.y()),
                    std::to_string(m_grid.length(track.width)));
    }

    // Vias as via records, drilled pads as pads through every layer, surface pads as pads on
    // the outer copper layer chosen. Readers take surface pads on no other layer, so there the
    // pad's copper goes in as a track (round and oblong) or a fill (rectangle).
    void pad(std::string &out, const Pad &pad) override
    {
        if (!standsUpright(pad)) {
            turnedPad(out, pad);
            return;
        }
        const QSizeF size = uprightPadSize(pad);
        const std::int64_t x = m_grid.xAt(pad.centre.x());
        const std::int64_t y = m_grid.yAt(pad.centre.y());
        if (pad.via) {
            RecordWriter record(out);
            record.text("FV\r\n");
            numbers(record, {x, y, m_grid.length(size.width()), m_grid.length(pad.drill)});
            record.text("\r\n");
        } else if (pad.drill > 0 || settings().layer == 1 || settings().layer == 6) {
            padRecord(out, pad, size, x, y);
        } else {
            padCopper(out, pad, size);
        }
    }

private:
    void trackRecord(std::string &out, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                     std::int64_t y2, std::string_view width)
    {
        RecordWriter record(out);
        record.text("FT\r\n");
        numbers(record, {x1, y1, x2, y2});
        record.text(" ");
        record.text(width);
        record.text(" ");
        record.text(m_layer);
        record.text(" 1\r\n");
    }

    void fillRecord(std::string &out, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                    std::int64_t y2)
    {
        RecordWriter record(out);
        record.text("FF\r\n");
        numbers(record, {x1, y1, x2, y2});
        record.text(" ");
        record.text(m_layer);
        record.text("\r\n");
    }

    // "x y xsize ysize shape hole planes layer" and the pad's name: shape 1 is round, an oval
    // when the sizes differ, 2 a rectangle; planes 1 keeps the pad clear of power planes.
    void padRecord(std::string &out, const Pad &pad, QSizeF size, std::int64_t x, std::int64_t y)
    {
        const std::string name = "P" + std::to_string(++m_padsNamed);
        const std::string_view layer = pad.drill > 0 ? multiLayer : std::string_view(m_layer);
        RecordWriter record(out);
        record.text("FP\r\n");
        numbers(record, {x, y, m_grid.length(size.width()), m_grid.length(size.height()),
                         pad.shape == PadShape::Rect ? 2 : 1, m_grid.length(pad.drill)});
        record.text(" 1 ");
        record.text(layer);
        record.text("\r\n");
        record.text(name);
        record.text("\r\n");
    }

    void padCopper(std::string &out, const Pad &pad, QSizeF size)
    {
        const QPointF half(size.width() / 2, size.height() / 2);
        if (pad.shape == PadShape::Rect) {
            const QPointF topLeft = pad.centre - half;
            const QPointF bottomRight = pad.centre + half;
            fillRecord(out, m_grid.xAt(topLeft.x()), m_grid.yAt(bottomRight.y()),
                       m_grid.xAt(bottomRight.x()), m_grid.yAt(topLeft.y()));
            return;
        }
        // A round-capped track as wide as the pad's shorter side, along its longer one.
        const bool alongX = size.width() >= size.height();
        const double reach = std::abs(size.width() - size.height()) / 2;
        const QPointF axis = alongX ? QPointF(reach, 0) : QPointF(0, reach);
        trackSegment(out,
                     {pad.centre - axis, pad.centre + axis, std::min(size.width(), size.height())});
    }

    // The format's pads lie along x and y. A pad turned otherwise is copper on the layer: its
    // round-capped middle line for an oblong, lines a third as wide as the pad side by side for
    // a rectangle (their caps round its corners by a sixth of its width). A drill keeps a round
    // pad as wide as the pad's narrower side, through every layer.
    void turnedPad(std::string &out, const Pad &pad)
    {
        if (pad.drill > 0) {
            Pad ring = pad;
            ring.shape = PadShape::Round;
            ring.width = ring.height = std::min(pad.width, pad.height);
            padRecord(out, ring, {ring.width, ring.height}, m_grid.xAt(pad.centre.x()),
                      m_grid.yAt(pad.centre.y()));
        }
        const double turn = pad.angleDegrees * std::numbers::pi / 180;
        const bool alongWidth = pad.width >= pad.height;
        const QPointF along = alongWidth ? QPointF(std::cos(turn), std::sin(turn))
                                         : QPointF(-std::sin(turn), std::cos(turn));
        const QPointF sideways(-along.y(), along.x());
        const double length = std::max(pad.width, pad.height);
        const double across = std::min(pad.width, pad.height);
        if (pad.shape != PadShape::Rect) {
            const QPointF reach = along * ((length - across) / 2);
            trackSegment(out, {pad.centre - reach, pad.centre + reach, across});
            return;
        }
        constexpr int lines = 5;
        const double width = across / 3;
        const QPointF reach = along * ((length - width) / 2);
        for (int i = 0; i < lines; ++i) {
            const QPointF middle =
                pad.centre + sideways * ((across - width) * (double(i) / (lines - 1) - 0.5));
            trackSegment(out, {middle - reach, middle + reach, width});
        }
    }

    static void numbers(RecordWriter &record, std::initializer_list<std::int64_t> values)
    {
        bool first = true;
        for (const std::int64_t value : values) {
            if (!first)
                record.text(" ");
            record.number(value);
            first = false;
        }
    }

    MilGrid m_grid;
    std::string m_layer;
    std::int32_t m_padsNamed = 0;
};

} // namespace

const OutputFormat &pcbFormat()
{
    static const OutputFormat format{
        QStringLiteral("PCB"),
        {QStringLiteral("pcb")},
        QStringLiteral("PCB|*.PCB"),
        QStringLiteral(".PCB"),
        {ShapeKind::Tracks, ShapeKind::Rects, ShapeKind::Objects},
        [](const OutputSettings &settings) -> std::unique_ptr<ShapeWriter> {
            return std::make_unique<PcbWriter>(settings);
        },
    };
    return format;
}
