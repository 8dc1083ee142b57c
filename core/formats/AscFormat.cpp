#include "formats/AscFormat.h"

#include "OstrelError.h"
#include "formats/MilGrid.h"
#include "formats/RecordWriter.h"

#include <limits>

namespace {

class AscWriter final : public ShapeWriter
{
public:
    explicit AscWriter(const OutputSettings &settings)
        : ShapeWriter(settings), m_grid(settings), m_layer(std::to_string(settings.layer)),
          m_lastLineId(settings.lineIdBefore)
    {
    }

    void header(std::string &out) override
    {
        out += "!PADS-POWERPCB-V2.1-MILS! DESIGN DATABASE ASCII FILE 1.0\r\n"
               "*LINES*      LINES ITEMS\r\n"
               "*REMARK*  NAME  TYPE  XLOC YLOC PIECES TEXT\r\n"
               "*REMARK*  PIECETYPE  CORNERS WIDTH LEVEL PINNUM\r\n"
               "*REMARK*  XLOC YLOC BEGINANGLE DELTAANGLE\r\n"
               "*REMARK*  XLOC YLOC ORI  LEVEL  HEIGHT WIDTH  MIRRORED\r\n";
    }
    void trailer(std::string &out) override { out += "*END*     OF ASCII OUTPUT FILE\r\n"; }

    void track(std::string &out, const TrackShape &track) override
    {
        const std::int64_t x1 = m_grid.trackX1(track);
        const std::string &width = settings().widthText;
        RecordWriter record(out);
        record.text("JTPOLY");
        record.eightDigits(nextLineId());
        record.text("          LINES    ");
        record.number(x1);
        record.text("    ");
        record.number(m_grid.trackY(track));
        record.text("   1\r\nOPEN   2   ");
        record.text(width);
        record.text("  ");
        record.text(m_layer);
        record.text("\r\n0      0\r\n");
        record.number(m_grid.trackX2(track) - x1);
        record.text("     0\r\n");
    }

    // A closed copper piece of width 0 from its bottom-left corner round, back to that corner:
    // the copper is the rectangle's mils and no more.
    void rect(std::string &out, const RectShape &rect) override
    {
        const std::int64_t left = m_grid.x(rect.left);
        const std::int64_t bottom = m_grid.y(rect.bottom);
        const std::int64_t width = m_grid.x(rect.right) - left;
        const std::int64_t height = m_grid.y(rect.top) - bottom;
        RecordWriter record(out);
        record.text("JTPOLY");
        record.eightDigits(nextLineId());
        record.text("          COPPER    ");
        record.number(left);
        record.text("    ");
        record.number(bottom);
        record.text("   1\r\nCOPCLS   5   0  ");
        record.text(m_layer);
        record.text("\r\n0      0\r\n");
        record.number(width);
        record.text("     0\r\n");
        record.number(width);
        record.text("     ");
        record.number(height);
        record.text("\r\n0     ");
        record.number(height);
        record.text("\r\n0      0\r\n");
    }

    std::int32_t lastLineId() const override { return m_lastLineId; }

private:
    std::int32_t nextLineId()
    {
        if (m_lastLineId == std::numeric_limits<std::int32_t>::max())
            throw OstrelError(QStringLiteral("ASC line numbers would pass 2147483647."));
        return ++m_lastLineId;
    }

    MilGrid m_grid;
    std::string m_layer;
    std::int32_t m_lastLineId;
};

} // namespace

const OutputFormat &ascFormat()
{
    static const OutputFormat format{
        QStringLiteral("ASC"),
        {QStringLiteral("asc")},
        QStringLiteral("ASC|*.ASC"),
        QStringLiteral(".ASC"),
        {ShapeKind::Tracks, ShapeKind::Rects},
        [](const OutputSettings &settings) -> std::unique_ptr<ShapeWriter> {
            return std::make_unique<AscWriter>(settings);
        },
        true,
    };
    return format;
}
