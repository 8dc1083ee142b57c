#include "OutputFormat.h"

#include <QStringList>

#include <charconv>
#include <cstring>

namespace {

// Writes a record in place at the end of the buffer: one resize to the longest the record can
// be, then plain stores, instead of a dozen appends each checking the capacity.
class RecordWriter
{
public:
    RecordWriter(std::string &out, std::size_t longest) : m_out(out)
    {
        const std::size_t start = out.size();
        out.resize(start + longest);
        m_at = out.data() + start;
    }
    ~RecordWriter() { m_out.resize(std::size_t(m_at - m_out.data())); }

    template <std::size_t N> void text(const char (&literal)[N]) { text({literal, N - 1}); }
    void text(std::string_view part)
    {
        std::memcpy(m_at, part.data(), part.size());
        m_at += part.size();
    }
    void number(std::int64_t value) { m_at = std::to_chars(m_at, m_at + 20, value).ptr; }
    // printf's "%0.8d": at least eight digits, zeros in front, the sign before them.
    void lineNumber(std::int32_t value)
    {
        const std::uint32_t magnitude =
            value < 0 ? std::uint32_t(0) - std::uint32_t(value) : std::uint32_t(value);
        if (value < 0)
            *m_at++ = '-';
        char digits[10];
        const auto end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
        const auto length = end - digits;
        if (length < 8) {
            std::memset(m_at, '0', std::size_t(8 - length));
            m_at += 8 - length;
        }
        text({digits, std::size_t(length)});
    }

private:
    std::string &m_out;
    char *m_at;
};

constexpr std::size_t longestNumber = 20; // -9223372036854775808

} // namespace

namespace TrackFormat {

QByteArray header(OutputFormat format)
{
    if (format == OutputFormat::Pcb)
        return QByteArrayLiteral("PCB FILE 4\r\n");
    return QByteArrayLiteral("!PADS-POWERPCB-V2.1-MILS! DESIGN DATABASE ASCII FILE 1.0\r\n"
                             "*LINES*      LINES ITEMS\r\n"
                             "*REMARK*  NAME  TYPE  XLOC YLOC PIECES TEXT\r\n"
                             "*REMARK*  PIECETYPE  CORNERS WIDTH LEVEL PINNUM\r\n"
                             "*REMARK*  XLOC YLOC BEGINANGLE DELTAANGLE\r\n"
                             "*REMARK*  XLOC YLOC ORI  LEVEL  HEIGHT WIDTH  MIRRORED\r\n");
}

QByteArray trailer(OutputFormat format)
{
    if (format == OutputFormat::Pcb)
        return QByteArrayLiteral("1\r\nENDPCB\r\n");
    return QByteArrayLiteral("*END*     OF ASCII OUTPUT FILE\r\n");
}

void appendPcbRecord(std::string &out, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                     std::int64_t y2, std::string_view mil, std::string_view cen)
{
    RecordWriter record(out, 16 + 4 * longestNumber + mil.size() + cen.size());
    record.text("FT\r\n");
    record.number(x1);
    record.text(" ");
    record.number(y1);
    record.text(" ");
    record.number(x2);
    record.text(" ");
    record.number(y2);
    record.text(" ");
    record.text(mil);
    record.text(" ");
    record.text(cen);
    record.text(" 1\r\n");
}

void appendAscRecord(std::string &out, std::int32_t lineId, std::int64_t x1, std::int64_t y1,
                     std::int64_t x2, std::int64_t y2, std::string_view mil, std::string_view cen)
{
    RecordWriter record(out, 80 + 4 * longestNumber + mil.size() + cen.size());
    record.text("JTPOLY");
    record.lineNumber(lineId);
    record.text("          LINES    ");
    record.number(x1);
    record.text("    ");
    record.number(y1);
    record.text("   1\r\nOPEN   2   ");
    record.text(mil);
    record.text("  ");
    record.text(cen);
    record.text("\r\n0      0\r\n");
    record.number(x2 - x1);
    record.text("     ");
    record.number(y2 - y1);
    record.text("\r\n");
}

QString filter(OutputFormat format)
{
    return format == OutputFormat::Pcb ? QStringLiteral("PCB|*.PCB") : QStringLiteral("ASC|*.ASC");
}

QString dialogFilter(OutputFormat format)
{
    const QStringList parts = filter(format).split(QLatin1Char('|'));
    return QStringLiteral("%1 (%2)").arg(parts.at(0), parts.at(1));
}

QString defaultExtension(OutputFormat format)
{
    return format == OutputFormat::Pcb ? QStringLiteral(".PCB") : QStringLiteral(".ASC");
}

} // namespace TrackFormat
