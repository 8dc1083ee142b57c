#include "formats/KicadFormat.h"

#include "formats/MetricGrid.h"
#include "formats/RecordWriter.h"
#include "shapes/OutlineArcs.h"
#include "shapes/OutlineSmoother.h"
#include "shapes/PolygonFracture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace {

// KiCad holds coordinates as 32-bit nanometres.
constexpr std::int64_t largestKicadCoordinate = std::numeric_limits<std::int32_t>::max();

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

const char *padShapeName(PadShape shape)
{
    switch (shape) {
    case PadShape::Round:
        return "circle";
    case PadShape::Rect:
        return "rect";
    case PadShape::Oblong:
        return "oval";
    }
    return "circle";
}

// A footprint lies on the front or the back: the back when the copper is the bottom layer.
struct BoardSide
{
    const char *copper;
    const char *silk;
    const char *fab;
    const char *textEnd; // back texts read mirrored
};

BoardSide sideOf(std::int32_t layer)
{
    if (layer == 6)
        return {"B.Cu", "B.SilkS", "B.Fab", ") (justify mirror))"};
    return {"F.Cu", "F.SilkS", "F.Fab", "))"};
}

class KicadWriter final : public ShapeWriter
{
public:
    explicit KicadWriter(const OutputSettings &settings)
        : ShapeWriter(settings), m_grid(settings, MetricGrid::YAxis::Down, largestKicadCoordinate,
                                        QStringLiteral("KiCad")),
          m_shapeEnd(std::string(") (layer \"") + layerName(settings.layer) +
                     "\") (width 0) (fill solid))\n"),
          m_trackLayer(std::string(") (layer \"") + layerName(settings.layer) + "\") (net "),
          m_surfaceLayers(surfacePadLayers(settings.layer)), m_footprints(settings.footprintsBefore)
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
               "  (net 0 \"\")\n";
        for (std::int32_t net = 1; net <= settings().netCount; ++net) {
            RecordWriter record(out);
            record.text("  (net ");
            record.number(net);
            record.text(" \"");
            record.text(netName(net));
            record.text("\")\n");
        }
        out += "\n";
    }

    void trailer(std::string &out) override { out += ")\n"; }

    void rect(std::string &out, const RectShape &rect) override
    {
        RecordWriter record(out);
        record.text("  (gr_rect (start ");
        writePoint(record, GridPoint{rect.left, rect.top});
        record.text(") (end ");
        writePoint(record, GridPoint{rect.right, rect.bottom});
        record.text(m_shapeEnd);
    }

    void polygon(std::string &out, const PolygonShape &polygon) override
    {
        writeArea(out, polygon, net() > 0);
    }

    // A pour is a zone, with or without a net.
    void pour(std::string &out, const PolygonShape &polygon) override
    {
        writeArea(out, polygon, true);
    }

    void trackSegment(std::string &out, const TrackSegment &track) override
    {
        RecordWriter record(out);
        record.text("  (segment (start ");
        writePosition(record, track.from);
        record.text(") (end ");
        writePosition(record, track.to);
        record.text(") (width ");
        writeMillimetres(record, m_grid.length(track.width));
        record.text(m_trackLayer);
        record.number(net());
        record.text("))\n");
    }

    void trackArc(std::string &out, const TrackArc &arc) override
    {
        if (settings().xres != settings().yres) {
            ShapeWriter::trackArc(out, arc);
            return;
        }
        RecordWriter record(out);
        record.text("  (arc (start ");
        writePosition(record, arc.from);
        record.text(") (mid ");
        writePosition(record, arc.middle);
        record.text(") (end ");
        writePosition(record, arc.to);
        record.text(") (width ");
        writeMillimetres(record, m_grid.length(arc.width));
        record.text(m_trackLayer);
        record.number(net());
        record.text("))\n");
    }

    // A via joins the outer copper layers whatever the layer; any other pad gets a footprint of
    // its own, with a hidden reference, on the side the copper lies on.
    void pad(std::string &out, const Pad &pad) override
    {
        if (pad.via) {
            const QSizeF size = uprightPadSize(pad);
            RecordWriter record(out);
            record.text("  (via (at ");
            writePosition(record, pad.centre);
            record.text(") (size ");
            writeMillimetres(record, m_grid.length(size.width()));
            record.text(") (drill ");
            writeMillimetres(record, m_grid.length(pad.drill));
            record.text(") (layers \"F.Cu\" \"B.Cu\") (net ");
            record.number(net());
            record.text("))\n");
            return;
        }
        RecordWriter record(out);
        footprintStart(record, "Ostrel:Pad", "Pad", pad.centre, pad.drill > 0);
        padLine(record, pad, 1, pad.centre);
        record.text("  )\n");
    }

    // The pads of a part in one footprint, placed at the middle of their box, numbered.
    void footprint(std::string &out, std::span<const Pad> pads) override
    {
        QPointF low = pads.front().centre;
        QPointF high = low;
        bool drilled = false;
        for (const Pad &pad : pads) {
            low = QPointF(std::min(low.x(), pad.centre.x()), std::min(low.y(), pad.centre.y()));
            high = QPointF(std::max(high.x(), pad.centre.x()), std::max(high.y(), pad.centre.y()));
            drilled = drilled || pad.drill > 0;
        }
        const QPointF middle = (low + high) / 2;
        RecordWriter record(out);
        footprintStart(record, "Ostrel:Part", std::to_string(pads.size()) + " pads", middle,
                       drilled);
        for (const Pad &pad : pads)
            padLine(record, pad, pad.number, middle);
        record.text("  )\n");
    }

private:
    // A footprint's head up to its first pad, with the next reference, on the side the copper
    // lies on.
    void footprintStart(RecordWriter &record, const char *name, const std::string &value,
                        QPointF at, bool drilled)
    {
        const BoardSide side = sideOf(settings().layer);
        const std::string reference = "P" + std::to_string(++m_footprints);
        record.text("  (footprint \"");
        record.text(name);
        record.text("\" (layer \"");
        record.text(side.copper);
        record.text("\")\n    (at ");
        writePosition(record, at);
        record.text(drilled ? ")\n    (attr through_hole)\n" : ")\n    (attr smd)\n");
        record.text("    (fp_text reference \"");
        record.text(reference);
        record.text("\" (at 0 0) (layer \"");
        record.text(side.silk);
        record.text("\") hide\n      (effects (font (size 1 1) (thickness 0.15)");
        record.text(side.textEnd);
        record.text(")\n    (fp_text value \"");
        record.text(value);
        record.text("\" (at 0 0) (layer \"");
        record.text(side.fab);
        record.text("\") hide\n      (effects (font (size 1 1) (thickness 0.15)");
        record.text(side.textEnd);
        record.text(")\n");
    }

    // A pad of a footprint placed at `origin`: its position is the difference of the two on the
    // grid, so that the board puts it exactly where a pad alone would be.
    void padLine(RecordWriter &record, const Pad &pad, int number, QPointF origin)
    {
        // A pad turned by other than quarter turns keeps its own size and says its turn.
        const bool upright = standsUpright(pad);
        const QSizeF size = upright ? uprightPadSize(pad) : QSizeF(pad.width, pad.height);
        const bool drilled = pad.drill > 0;
        record.text("    (pad \"");
        record.number(number);
        record.text("\" ");
        record.text(drilled ? "thru_hole " : "smd ");
        record.text(padShapeName(pad.shape));
        record.text(" (at ");
        writeMillimetres(record, m_grid.xAt(pad.centre.x()) - m_grid.xAt(origin.x()));
        record.text(" ");
        writeMillimetres(record, m_grid.yAt(pad.centre.y()) - m_grid.yAt(origin.y()));
        if (!upright) {
            record.text(" ");
            writeTurn(record, pad);
        }
        record.text(") (size ");
        writeMillimetres(record, m_grid.length(size.width()));
        record.text(" ");
        writeMillimetres(record, m_grid.length(size.height()));
        if (drilled) {
            record.text(") (drill ");
            writeMillimetres(record, m_grid.length(pad.drill));
            record.text(") (layers \"*.Cu\" \"*.Mask\")");
        } else {
            record.text(") (layers ");
            record.text(m_surfaceLayers);
            record.text(")");
        }
        if (net() > 0) {
            record.text(" (net ");
            record.number(net());
            record.text(" \"");
            record.text(netName(net()));
            record.text("\")");
        }
        record.text(")\n");
    }

    // Degrees counterclockwise as seen from the front, to a thousandth; the file holds a pad's
    // turn on the board, on either side.
    static void writeTurn(RecordWriter &record, const Pad &pad)
    {
        // Millionths of a degree, written as nanometres are.
        writeMillimetres(record, std::llround(counterclockwiseTurn(pad) * 1000) * 1000);
    }

    // An outer layer's surface pads take solder paste and a mask opening; an inner layer's only
    // the copper.
    static std::string surfacePadLayers(std::int32_t layer)
    {
        if (layer == 1)
            return "\"F.Cu\" \"F.Paste\" \"F.Mask\"";
        if (layer == 6)
            return "\"B.Cu\" \"B.Paste\" \"B.Mask\"";
        return std::string("\"") + layerName(layer) + "\"";
    }

    // Holes are bridged to the outline (fracture) before smoothing, so that the bridges stay.
    void writeArea(std::string &out, const PolygonShape &polygon, bool asZone)
    {
        // Holes are bridged to the outline (fracture) before smoothing, so that the bridges stay.
        if (settings().smoothOutlines) {
            const SmoothContour outline = smoothContour(polygon.outline);
            const Contour fractured = polygon.holes.empty() ? Contour() : fracture(polygon);
            const Contour &exact = polygon.holes.empty() ? polygon.outline : fractured;
            const SmoothContour filled = polygon.holes.empty() ? outline : smoothContour(exact);
            // Zones keep straight edges; a polygon takes arcs where pixels are square.
            if (asZone || settings().xres != settings().yres)
                writeOutlines<EighthGridPoint>(out, outline, filled, asZone);
            else
                writeCurvedPolygon(out, fitArcs(exact, filled));
        } else if (polygon.holes.empty()) {
            writeOutlines<GridPoint>(out, polygon.outline, polygon.outline, asZone);
        } else {
            writeOutlines<GridPoint>(out, polygon.outline, fracture(polygon), asZone);
        }
    }

    // `filled` is the outline with its holes bridged in.
    template <class Point>
    void writeOutlines(std::string &out, std::span<const Point> outline,
                       std::span<const Point> filled, bool asZone)
    {
        if (asZone)
            writeZone(out, outline, filled);
        else
            writePolygon(out, filled);
    }

    // Copper with a net is a zone, filled exactly as the copper lies: its outline bounds it, the
    // fill leaves out the holes.
    template <class Point>
    void writeZone(std::string &out, std::span<const Point> outline, std::span<const Point> filled)
    {
        {
            RecordWriter record(out);
            record.text("  (zone (net ");
            record.number(net());
            record.text(") (net_name \"");
            record.text(net() > 0 ? netName(net()) : std::string());
            record.text("\") (layer \"");
            record.text(layerName(settings().layer));
            record.text("\") (hatch edge 0.5)\n"
                        "    (connect_pads yes (clearance 0))\n"
                        "    (min_thickness 0.01) (filled_areas_thickness no)\n"
                        "    (fill yes (thermal_gap 0.5) (thermal_bridge_width 0.5))\n"
                        "    (polygon\n      (pts");
        }
        writeCorners(out, outline);
        out += ")\n    )\n    (filled_polygon\n      (layer \"";
        out += layerName(settings().layer);
        out += "\")\n      (pts";
        writeCorners(out, filled);
        out += ")\n    )\n  )\n";
    }

    // A line of corners at a time, so that a polygon of a million corners may go to the file in
    // pieces.
    template <class Point> void writeCorners(std::string &out, std::span<const Point> corners)
    {
        for (std::size_t first = 0; first < corners.size(); first += cornersPerLine) {
            mayFlush(out);
            const auto line =
                corners.subspan(first, std::min(cornersPerLine, corners.size() - first));
            RecordWriter record(out);
            record.text("\n     ");
            for (const Point &corner : line) {
                record.text(" (xy ");
                writePoint(record, corner);
                record.text(")");
            }
        }
    }

    template <class Point> void writePolygon(std::string &out, std::span<const Point> corners)
    {
        out += "  (gr_poly\n    (pts";
        writeCorners(out, corners);
        out += "\n    ";
        out += m_shapeEnd;
    }

    // Straight edges as their corners, arcs by their start, middle and end.
    void writeCurvedPolygon(std::string &out, const ArcContour &edges)
    {
        out += "  (gr_poly\n    (pts";
        for (std::size_t i = 0; i < edges.size(); ++i) {
            if (i % cornersPerLine == 0) {
                mayFlush(out);
                out += "\n     ";
            }
            RecordWriter record(out);
            const OutlineEdge &edge = edges[i];
            if (edge.arc) {
                record.text(" (arc (start ");
                writePoint(record, edge.start);
                record.text(") (mid ");
                writePosition(record, QPointF(edge.middleX, edge.middleY));
                record.text(") (end ");
                writePoint(record, edges[(i + 1) % edges.size()].start);
                record.text("))");
            } else if (i == 0 || !edges[i - 1].arc) {
                // After an arc the corner is the arc's end.
                record.text(" (xy ");
                writePoint(record, edge.start);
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

    void writePoint(RecordWriter &record, EighthGridPoint point) const
    {
        writeMillimetres(record, m_grid.xAt(point.x()));
        record.text(" ");
        writeMillimetres(record, m_grid.yAt(point.y()));
    }

    void writePosition(RecordWriter &record, QPointF point) const
    {
        writeMillimetres(record, m_grid.xAt(point.x()));
        record.text(" ");
        writeMillimetres(record, m_grid.yAt(point.y()));
    }

    MetricGrid m_grid;
    std::string m_shapeEnd;   // what follows the geometry: layer, no outline, filled
    std::string m_trackLayer; // what follows a track's width: its layer, then its net
    std::string m_surfaceLayers;
    std::int32_t m_footprints;
};

} // namespace

const OutputFormat &kicadFormat()
{
    static const OutputFormat format{
        QStringLiteral("KICAD"),
        {QStringLiteral("kicad_pcb")},
        QStringLiteral("KiCad|*.kicad_pcb"),
        QStringLiteral(".kicad_pcb"),
        {ShapeKind::Polygons, ShapeKind::Rects, ShapeKind::Objects},
        [](const OutputSettings &settings) -> std::unique_ptr<ShapeWriter> {
            return std::make_unique<KicadWriter>(settings);
        },
    };
    return format;
}
