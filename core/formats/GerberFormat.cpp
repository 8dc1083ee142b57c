#include "formats/GerberFormat.h"

#include "formats/MetricGrid.h"
#include "formats/RecordWriter.h"

#include <algorithm>
#include <array>
#include <span>

namespace {

// %FSLAX46Y46*%: four integer digits.
constexpr std::int64_t largestCoordinate = 9'999'999'999;

// The file function of each layer number; layer 0 has none.
const char *fileFunction(std::int32_t layer)
{
    static const char *const functions[] = {
        nullptr,         "Copper,L1,Top", "Copper,L2,Inr", "Copper,L3,Inr", "Copper,L4,Inr",
        "Copper,L5,Inr", "Copper,L6,Bot", "Legend,Top",    "Legend,Bot",
    };
    return layer >= 1 && layer <= 8 ? functions[layer] : nullptr;
}

class GerberWriter final : public ShapeWriter
{
public:
    explicit GerberWriter(const OutputSettings &settings)
        : ShapeWriter(settings),
          m_grid(settings, MetricGrid::YAxis::Up, largestCoordinate, QStringLiteral("Gerber"))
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
        // Regions take the aperture attributes in force where they are drawn.
        if (settings().layer >= 1 && settings().layer <= 6)
            out += "%TA.AperFunction,Conductor*%\n";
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
        region(out, corners);
    }

    // An island in a hole comes after the area whose hole holds it, so drawing in the order
    // given puts it on top of the clear hole.
    void polygon(std::string &out, const PolygonShape &polygon) override
    {
        setPolarity(out, Polarity::Dark);
        region(out, polygon.outline);
        if (polygon.holes.empty())
            return;
        setPolarity(out, Polarity::Clear);
        for (const Contour &hole : polygon.holes)
            region(out, hole);
    }

private:
    enum class Polarity
    {
        Dark,
        Clear
    };

    void setPolarity(std::string &out, Polarity polarity)
    {
        if (polarity == m_polarity)
            return;
        out += polarity == Polarity::Dark ? "%LPD*%\n" : "%LPC*%\n";
        m_polarity = polarity;
    }

    // A closed contour: a move to the first corner, a draw to each further one and back to the
    // first. Coordinates are modal, so a draw names only what changes. Records are formatted a
    // block of corners at a time, so a contour of a million corners reserves no more room
    // than it takes.
    void region(std::string &out, std::span<const GridPoint> corners)
    {
        constexpr std::size_t cornersPerBlock = 256;
        constexpr std::size_t longestDraw = 2 * RecordWriter::longestNumber + 8;
        out += "G36*\n";
        std::int64_t x = 0;
        std::int64_t y = 0;
        for (std::size_t block = 0; block <= corners.size(); block += cornersPerBlock) {
            mayFlush(out);
            const std::size_t end = std::min(block + cornersPerBlock, corners.size() + 1);
            RecordWriter record(out, (end - block) * longestDraw);
            for (std::size_t i = block; i < end; ++i) {
                const GridPoint &corner = corners[i % corners.size()];
                const std::int64_t nextX = m_grid.x(corner.x);
                const std::int64_t nextY = m_grid.y(corner.y);
                if (i == 0 || nextX != x) {
                    record.text("X");
                    record.number(nextX);
                }
                if (i == 0 || nextY != y) {
                    record.text("Y");
                    record.number(nextY);
                }
                record.text(i == 0 ? "D02*\n" : "D01*\n");
                x = nextX;
                y = nextY;
            }
        }
        out += "G37*\n";
    }

    MetricGrid m_grid;
    Polarity m_polarity = Polarity::Dark; // as the file starts
};

} // namespace

const OutputFormat &gerberFormat()
{
    static const OutputFormat format{
        QStringLiteral("GBR"),
        {QStringLiteral("gbr"), QStringLiteral("gtl"), QStringLiteral("gbl")},
        QStringLiteral("Gerber|*.gbr;*.gtl;*.gbl"),
        QStringLiteral(".gbr"),
        {ShapeKind::Polygons, ShapeKind::Rects},
        [](const OutputSettings &settings) -> std::unique_ptr<ShapeWriter> {
            return std::make_unique<GerberWriter>(settings);
        },
    };
    return format;
}
