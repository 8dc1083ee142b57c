#include "formats/KicadFormat.h"

#include "formats/MetricGrid.h"
#include "formats/RecordWriter.h"
#include "shapes/PolygonFracture.h"

#include <algorithm>
#include <limits>
#include <span>

namespace {

// KiCad holds coordinates as 32-bit nanometres.
constexpr std::int64_t largestCoordinate = std::numeric_limits<std::int32_t>::max();

// The most writePoint writes: two millimetre numbers and a blank.
constexpr std::size_t longestPoint = 2 * (RecordWriter::longestNumber + 7) + 1;

// Corners written on one line of a polygon; KiCad's reader refuses very long lines.
constexpr std::size_t cornersPerLine = 4;

// The board layer of each layer number; with no layer chosen the copper goes to a drawing layer.
const char *layerName(std::int32_t layer)
{
    static const char *const names[] = {
        "Dwgs.User", "F.Cu", "In1.Cu", "In2.Cu", "In3.Cu", "In4.Cu", "B.Cu", "F.SilkS", "B.SilkS",
    };
    return names[layer >= 0 && layer <= 8 ? layer : 0];
}

bool isInnerLayer(std::int32_t layer)
{
    return layer >= 2 && layer <= 5;
}

class KicadWriter final : public ShapeWriter
{
public:
    explicit KicadWriter(const OutputSettings &settings)
        : ShapeWriter(settings),
          m_grid(settings, MetricGrid::YAxis::Down, largestCoordinate, QStringLiteral("KiCad")),
          m_shapeEnd(std::string(") (layer \"") + layerName(settings.layer) +
                     "\") (width 0) (fill solid))\n")
    {
    }

    // A two-layer board, or six layers when the copper goes to an inner one: every layer the
    // board lists is one KiCad shows and plots.
    void header(std::string &out) override
    {
        out += "(kicad_pcb (version 20211014) (generator ostrel)\n"
               "\n"
               "  (general\n"
               "    (thickness 1.6)\n"
               "  )\n"
               "\n"
               "  (paper \"A4\")\n"
               "  (layers\n"
               "    (0 \"F.Cu\" signal)\n";
        if (isInnerLayer(settings().layer))
            out += "    (1 \"In1.Cu\" signal)\n"
                   "    (2 \"In2.Cu\" signal)\n"
                   "    (3 \"In3.Cu\" signal)\n"
                   "    (4 \"In4.Cu\" signal)\n";
        out += "    (31 \"B.Cu\" signal)\n"
               "    (32 \"B.Adhes\" user \"B.Adhesive\")\n"
               "    (33 \"F.Adhes\" user \"F.Adhesive\")\n"
               "    (34 \"B.Paste\" user)\n"
               "    (35 \"F.Paste\" user)\n"
               "    (36 \"B.SilkS\" user \"B.Silkscreen\")\n"
               "    (37 \"F.SilkS\" user \"F.Silkscreen\")\n"
               "    (38 \"B.Mask\" user)\n"
               "    (39 \"F.Mask\" user)\n"
               "    (40 \"Dwgs.User\" user \"User.Drawings\")\n"
               "    (41 \"Cmts.User\" user \"User.Comments\")\n"
               "    (42 \"Eco1.User\" user \"User.Eco1\")\n"
               "    (43 \"Eco2.User\" user \"User.Eco2\")\n"
               "    (44 \"Edge.Cuts\" user)\n"
               "    (45 \"Margin\" user)\n"
               "    (46 \"B.CrtYd\" user \"B.Courtyard\")\n"
               "    (47 \"F.CrtYd\" user \"F.Courtyard\")\n"
               "    (48 \"B.Fab\" user)\n"
               "    (49 \"F.Fab\" user)\n"
               "  )\n"
               "\n"
               "  (setup\n"
               "    (pad_to_mask_clearance 0)\n"
               "  )\n"
               "\n"
               "  (net 0 \"\")\n"
               "\n";
    }

    void trailer(std::string &out) override { out += ")\n"; }

    void rect(std::string &out, const RectShape &rect) override
    {
        RecordWriter record(out, 30 + 2 * longestPoint + m_shapeEnd.size());
        record.text("  (gr_rect (start ");
        writePoint(record, {rect.left, rect.top});
        record.text(") (end ");
        writePoint(record, {rect.right, rect.bottom});
        record.text(m_shapeEnd);
    }

    void polygon(std::string &out, const PolygonShape &polygon) override
    {
        if (polygon.holes.empty()) {
            writePolygon(out, polygon.outline);
        } else {
            writePolygon(out, fracture(polygon));
        }
    }

private:
    // A line of corners at a time, so that a polygon of a million corners reserves no more
    // room than it takes.
    void writePolygon(std::string &out, std::span<const GridPoint> corners)
    {
        out += "  (gr_poly\n    (pts";
        for (std::size_t first = 0; first < corners.size(); first += cornersPerLine) {
            mayFlush(out);
            const auto line =
                corners.subspan(first, std::min(cornersPerLine, corners.size() - first));
            RecordWriter record(out, 8 + line.size() * (6 + longestPoint));
            record.text("\n     ");
            for (const GridPoint &corner : line) {
                record.text(" (xy ");
                writePoint(record, corner);
                record.text(")");
            }
        }
        out += "\n    ";
        out += m_shapeEnd;
    }

    void writePoint(RecordWriter &record, GridPoint point) const
    {
        writeMillimetres(record, m_grid.x(point.x));
        record.text(" ");
        writeMillimetres(record, m_grid.y(point.y));
    }

    MetricGrid m_grid;
    std::string m_shapeEnd; // what follows the geometry: layer, no outline, filled
};

} // namespace

const OutputFormat &kicadFormat()
{
    static const OutputFormat format{
        QStringLiteral("KICAD"),
        {QStringLiteral("kicad_pcb")},
        QStringLiteral("KiCad|*.kicad_pcb"),
        QStringLiteral(".kicad_pcb"),
        {ShapeKind::Polygons, ShapeKind::Rects},
        [](const OutputSettings &settings) -> std::unique_ptr<ShapeWriter> {
            return std::make_unique<KicadWriter>(settings);
        },
    };
    return format;
}
