#include "formats/GerberFormat.h"

#include "formats/GerberApertures.h"
#include "formats/GerberArc.h"
#include "formats/MetricGrid.h"
#include "formats/RecordWriter.h"
#include "shapes/OutlineArcs.h"
#include "shapes/OutlineSmoother.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>

namespace {

// %FSLAX46Y46*%: four integer digits.
constexpr std::int64_t largestGerberCoordinate = 9'999'999'999;

// The file function of each layer number; layer 0 has none.
const char *fileFunction(std::int32_t layer)
{
    static const char *const functions[] = {
        nullptr,         "Copper,L1,Top", "Copper,L2,Inr", "Copper,L3,Inr", "Copper,L4,Inr",
        "Copper,L5,Inr", "Copper,L6,Bot", "Legend,Top",    "Legend,Bot",
    };
    return layer >= 1 && layer <= 8 ? functions[layer] : nullptr;
}

bool isCopper(std::int32_t layer)
{
    return layer >= 1 && layer <= 6;
}

// An aperture's size in millimetres, on a grid of 1 um: measured widths and sizes hold no finer
// detail, and on a coarser grid than the positions' equal ones meet, so an aperture serves many
// objects (on a dense A4 page 18,500 widths became 1,300; gerbv takes no more than 9,990).
std::string apertureSize(std::int64_t nanometres)
{
    constexpr std::int64_t grid = 1000;
    std::string text;
    RecordWriter record(text);
    writeMillimetres(record, (nanometres + grid / 2) / grid * grid);
    return text;
}

class GerberWriter final : public ShapeWriter
{
public:
    explicit GerberWriter(const OutputSettings &settings)
        : ShapeWriter(settings), m_grid(settings, MetricGrid::YAxis::Up, largestGerberCoordinate,
                                        QStringLiteral("Gerber")),
          m_apertures(isCopper(settings.layer))
    {
    }

    void header(std::string &out) override
    {
        out += "%TF.GenerationSoftware,Ostrel,Ostrel," OSTREL_VERSION "*%\n";
        if (const char *function = fileFunction(settings().layer)) {
            out += "%TF.FileFunction,";
            out += function;
            out += "*%\n";
        }
        out += "%TF.FilePolarity,Positive*%\n"
               "%FSLAX46Y46*%\n"
               "%MOMM*%\n";
        m_apertures.setFunction(out, AperFunction::Conductor);
        out += "G01*\n";
    }

    void trailer(std::string &out) override { out += "M02*\n"; }

    void rect(std::string &out, const RectShape &rect) override
    {
        const std::array<GridPoint, 4> corners{{{rect.left, rect.top},
                                                {rect.right, rect.top},
                                                {rect.right, rect.bottom},
                                                {rect.left, rect.bottom}}};
        setPolarity(out, Polarity::Dark);
        setNetAttribute(out);
        m_apertures.setFunction(out, AperFunction::Conductor);
        region(out, std::span<const GridPoint>(corners));
    }

    // An island in a hole comes after the area whose hole holds it, so drawing in the order
    // given puts it on top of the clear hole.
    void polygon(std::string &out, const PolygonShape &polygon) override
    {
        setPolarity(out, Polarity::Dark);
        setNetAttribute(out);
        m_apertures.setFunction(out, AperFunction::Conductor);
        const bool smooth = settings().smoothOutlines;
        if (smooth)
            smoothRegion(out, polygon.outline);
        else
            region(out, std::span<const GridPoint>(polygon.outline));
        if (polygon.holes.empty())
            return;
        setPolarity(out, Polarity::Clear);
        for (const Contour &hole : polygon.holes) {
            if (smooth)
                smoothRegion(out, hole);
            else
                region(out, std::span<const GridPoint>(hole));
        }
    }

    // A draw with a circle as wide as the track: round caps at both ends, as the track is.
    void trackSegment(std::string &out, const TrackSegment &track) override
    {
        setPolarity(out, Polarity::Dark);
        setNetAttribute(out);
        m_apertures.select(out, AperFunction::Conductor,
                           "C," + apertureSize(m_grid.length(track.width)));
        RecordWriter record(out);
        writePoint(record, track.from);
        record.text("D02*\n");
        writePoint(record, track.to);
        record.text("D01*\n");
    }

    // Drawn with the same round aperture, in multi-quadrant mode.
    void trackArc(std::string &out, const TrackArc &arc) override
    {
        if (settings().xres != settings().yres) {
            ShapeWriter::trackArc(out, arc);
            return;
        }
        setPolarity(out, Polarity::Dark);
        setNetAttribute(out);
        m_apertures.select(out, AperFunction::Conductor,
                           "C," + apertureSize(m_grid.length(arc.width)));
        if (!m_multiQuadrant) {
            out += "G75*\n";
            m_multiQuadrant = true;
        }
        RecordWriter record(out);
        writePoint(record, arc.from);
        record.text("D02*\n");
        writeGerberArc(record, {m_grid.xAt(arc.from.x()), m_grid.yAt(arc.from.y())},
                       double(m_grid.xAt(arc.middle.x())), double(m_grid.yAt(arc.middle.y())),
                       {m_grid.xAt(arc.to.x()), m_grid.yAt(arc.to.y())});
        record.text("G01*\n");
    }

    void pad(std::string &out, const Pad &pad) override
    {
        if (!pad.via)
            ++m_parts; // named as the KiCad writer names its footprints
        flash(out, pad);
    }

    // A part's pads flashed with the part's reference and each pad's number as attributes.
    void footprint(std::string &out, std::span<const Pad> pads) override
    {
        const std::string reference = "P" + std::to_string(++m_parts);
        out += "%TO.C," + reference + "*%\n";
        for (const Pad &pad : pads) {
            out += "%TO.P," + reference + "," + std::to_string(pad.number) + "*%\n";
            flash(out, pad);
        }
        out += "%TD.P*%\n%TD.C*%\n";
    }

private:
    // A flash of the pad's own shape. A drill is the aperture's hole: the copper is the ring the
    // scan shows, while whatever else is drawn there stays.
    void flash(std::string &out, const Pad &pad)
    {
        const AperFunction function = pad.via         ? AperFunction::ViaPad
                                      : pad.drill > 0 ? AperFunction::ComponentPad
                                                      : AperFunction::SmdPad;
        setPolarity(out, Polarity::Dark);
        setNetAttribute(out);
        if (standsUpright(pad))
            m_apertures.select(out, function, uprightShape(pad));
        else
            m_apertures.selectMacro(out, function, turnedShape(pad));
        RecordWriter record(out);
        writePoint(record, pad.centre);
        record.text("D03*\n");
    }

    enum class Polarity
    {
        Dark,
        Clear
    };

    // A standard aperture: "C,d", "R,wXh" or "O,wXh", and "Xd" for a drill.
    std::string uprightShape(const Pad &pad) const
    {
        const QSizeF size = uprightPadSize(pad);
        std::string shape = pad.shape == PadShape::Round  ? "C,"
                            : pad.shape == PadShape::Rect ? "R,"
                                                          : "O,";
        shape += apertureSize(m_grid.length(size.width()));
        if (pad.shape != PadShape::Round)
            shape += "X" + apertureSize(m_grid.length(size.height()));
        if (pad.drill > 0)
            shape += "X" + apertureSize(m_grid.length(pad.drill));
        return shape;
    }

    // A macro's primitives for a pad turned by other than quarter turns: a rectangle turned
    // about the centre (primitive 21), for an oblong its straight part and a disc at each end,
    // and for a drill a disc of exposure off, which clears the aperture only, not what lies
    // beneath.
    std::string turnedShape(const Pad &pad) const
    {
        const double turn = counterclockwiseTurn(pad);
        const std::string angle = degrees(turn);
        std::string primitives;
        if (pad.shape == PadShape::Rect) {
            primitives = "21,1," + apertureSize(m_grid.length(pad.width)) + "," +
                         apertureSize(m_grid.length(pad.height)) + ",0,0," + angle;
        } else {
            const bool alongX = pad.width >= pad.height;
            const double across = std::min(pad.width, pad.height);
            const double straight = std::abs(pad.width - pad.height);
            // The ends' centres in the file's frame (y up), the turn counterclockwise.
            const double radians = turn * std::numbers::pi / 180;
            const QPointF axis = alongX ? QPointF(std::cos(radians), std::sin(radians))
                                        : QPointF(-std::sin(radians), std::cos(radians));
            const QPointF end = axis * (straight / 2);
            const std::string diameter = apertureSize(m_grid.length(across));
            primitives = "21,1," + apertureSize(m_grid.length(alongX ? straight : across)) + "," +
                         apertureSize(m_grid.length(alongX ? across : straight)) + ",0,0," + angle;
            for (const double sign : {1.0, -1.0})
                primitives += "*1,1," + diameter + "," + offset(sign * end.x()) + "," +
                              offset(sign * end.y());
        }
        if (pad.drill > 0)
            primitives += "*1,0," + apertureSize(m_grid.length(pad.drill)) + ",0,0";
        return primitives;
    }

    // A signed offset in pixels as millimetres on the apertures' grid.
    std::string offset(double pixels) const
    {
        const std::int64_t nanometres = m_grid.length(std::abs(pixels));
        return (pixels < 0 && nanometres >= 500 ? "-" : "") + apertureSize(nanometres);
    }

    // Degrees to a thousandth, as a decimal number ("45", "112.5").
    static std::string degrees(double value)
    {
        std::string text;
        RecordWriter record(text);
        writeMillimetres(record, std::llround(value * 1000) * 1000); // millionths, as nanometres
        return text;
    }

    void setPolarity(std::string &out, Polarity polarity)
    {
        if (polarity == m_polarity)
            return;
        out += polarity == Polarity::Dark ? "%LPD*%\n" : "%LPC*%\n";
        m_polarity = polarity;
    }

    // The net of the objects that follow, as an object attribute; none is written until an
    // object has a net.
    void setNetAttribute(std::string &out)
    {
        if (net() == m_netWritten)
            return;
        if (net() == 0) {
            out += "%TD.N*%\n";
        } else {
            out += "%TO.N,";
            out += netName(net());
            out += "*%\n";
        }
        m_netWritten = net();
    }

    // A closed contour: a move to the first corner, a draw to each further one and back to the
    // first. Coordinates are modal, so a draw names only what changes. Records are formatted a
    // block of corners at a time, so a contour of a million corners may go to the file in
    // pieces.
    template <class Point> void region(std::string &out, std::span<const Point> corners)
    {
        constexpr std::size_t cornersPerBlock = 256;
        out += "G36*\n";
        std::int64_t x = 0;
        std::int64_t y = 0;
        for (std::size_t block = 0; block <= corners.size(); block += cornersPerBlock) {
            mayFlush(out);
            const std::size_t end = std::min(block + cornersPerBlock, corners.size() + 1);
            RecordWriter record(out);
            for (std::size_t i = block; i < end; ++i)
                straightTo(record, i == 0, position(corners[i % corners.size()]), x, y);
        }
        out += "G37*\n";
    }

    // A move (the first corner) or a straight draw to a corner from (x, y), which it updates.
    // Coordinates are modal: only what changes is named.
    static void straightTo(RecordWriter &record, bool move,
                           std::pair<std::int64_t, std::int64_t> next, std::int64_t &x,
                           std::int64_t &y)
    {
        if (move || next.first != x) {
            record.text("X");
            record.number(next.first);
        }
        if (move || next.second != y) {
            record.text("Y");
            record.number(next.second);
        }
        record.text(move ? "D02*\n" : "D01*\n");
        x = next.first;
        y = next.second;
    }

    // Arcs only where pixels are square: in the file they must stay circles.
    void smoothRegion(std::string &out, const Contour &exact)
    {
        const SmoothContour smooth = smoothContour(exact);
        if (settings().xres != settings().yres) {
            region(out, std::span<const EighthGridPoint>(smooth));
            return;
        }
        const ArcContour edges = fitArcs(exact, smooth);
        if (!m_multiQuadrant &&
            std::any_of(edges.begin(), edges.end(), [](const OutlineEdge &e) { return e.arc; })) {
            out += "G75*\n";
            m_multiQuadrant = true;
        }
        constexpr std::size_t edgesPerBlock = 256;
        out += "G36*\n";
        bool straight = true;
        std::int64_t x = 0;
        std::int64_t y = 0;
        for (std::size_t block = 0; block <= edges.size(); block += edgesPerBlock) {
            mayFlush(out);
            const std::size_t end = std::min(block + edgesPerBlock, edges.size() + 1);
            RecordWriter record(out);
            for (std::size_t i = block; i < end; ++i) {
                const auto [nextX, nextY] = position(edges[i % edges.size()].start);
                const OutlineEdge *arc = i > 0 && edges[i - 1].arc ? &edges[i - 1] : nullptr;
                if (arc) {
                    writeGerberArc(record, {x, y}, double(m_grid.xAt(arc->middleX)),
                                   double(m_grid.yAt(arc->middleY)), {nextX, nextY});
                    straight = false;
                    x = nextX;
                    y = nextY;
                } else {
                    if (!straight) {
                        record.text("G01*\n");
                        straight = true;
                    }
                    straightTo(record, i == 0, {nextX, nextY}, x, y);
                }
            }
        }
        if (!straight)
            out += "G01*\n";
        out += "G37*\n";
    }

    std::pair<std::int64_t, std::int64_t> position(GridPoint point) const
    {
        return {m_grid.x(point.x), m_grid.y(point.y)};
    }

    std::pair<std::int64_t, std::int64_t> position(EighthGridPoint point) const
    {
        return {m_grid.xAt(point.x()), m_grid.yAt(point.y())};
    }

    void writePoint(RecordWriter &record, QPointF point) const
    {
        record.text("X");
        record.number(m_grid.xAt(point.x()));
        record.text("Y");
        record.number(m_grid.yAt(point.y()));
    }

    MetricGrid m_grid;
    GerberApertures m_apertures;
    Polarity m_polarity = Polarity::Dark; // as the file starts
    std::int32_t m_netWritten = 0;
    bool m_multiQuadrant = false; // G75 written
    std::int32_t m_parts = 0;     // pads alone and parts written, vias not counted
};

} // namespace

const OutputFormat &gerberFormat()
{
    static const OutputFormat format{
        QStringLiteral("GBR"),
        {QStringLiteral("gbr"), QStringLiteral("gtl"), QStringLiteral("gbl")},
        QStringLiteral("Gerber|*.gbr;*.gtl;*.gbl"),
        QStringLiteral(".gbr"),
        {ShapeKind::Polygons, ShapeKind::Rects, ShapeKind::Objects},
        [](const OutputSettings &settings) -> std::unique_ptr<ShapeWriter> {
            return std::make_unique<GerberWriter>(settings);
        },
    };
    return format;
}
