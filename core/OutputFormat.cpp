#include "OutputFormat.h"

#include <charconv>

namespace {

void appendNumber(std::string &out, std::int64_t value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// printf's "%0.8d": at least eight digits, zeros in front, the sign before them.
void appendLineNumber(std::string &out, std::int32_t value)
{
    char digits[16];
    const std::uint32_t magnitude =
        value < 0 ? std::uint32_t(0) - std::uint32_t(value) : std::uint32_t(value);
    const auto end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    if (value < 0)
        out.push_back('-');
    const auto length = end - digits;
    if (length < 8)
        out.append(std::size_t(8 - length), '0');
    out.append(digits, end);
}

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
    out.append("FT\r\n");
    appendNumber(out, x1);
    out.push_back(' ');
    appendNumber(out, y1);
    out.push_back(' ');
    appendNumber(out, x2);
    out.push_back(' ');
    appendNumber(out, y2);
    out.push_back(' ');
    out.append(mil);
    out.push_back(' ');
    out.append(cen);
    out.append(" 1\r\n");
}

void appendAscRecord(std::string &out, std::int32_t lineId, std::int64_t x1, std::int64_t y1,
                     std::int64_t x2, std::int64_t y2, std::string_view mil, std::string_view cen)
{
    out.append("JTPOLY");
    appendLineNumber(out, lineId);
    out.append("          LINES    ");
    appendNumber(out, x1);
    out.append("    ");
    appendNumber(out, y1);
    out.append("   1\r\nOPEN   2   ");
    out.append(mil);
    out.append("  ");
    out.append(cen);
    out.append("\r\n0      0\r\n");
    appendNumber(out, x2 - x1);
    out.append("     ");
    appendNumber(out, y2 - y1);
    out.append("\r\n");
}

QString filter(OutputFormat format)
{
    return format == OutputFormat::Pcb ? QStringLiteral("PCB|*.PCB") : QStringLiteral("ASC|*.ASC");
}

QString dialogFilter(OutputFormat format)
{
    return format == OutputFormat::Pcb ? QStringLiteral("PCB (*.PCB)")
                                       : QStringLiteral("ASC (*.ASC)");
}

QString defaultExtension(OutputFormat format)
{
    return format == OutputFormat::Pcb ? QStringLiteral(".PCB") : QStringLiteral(".ASC");
}

} // namespace TrackFormat
