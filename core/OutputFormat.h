#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

enum class OutputFormat { Pcb, Asc };

// Text of the two track file formats. Every line ends with CR LF.
namespace TrackFormat {

QByteArray header(OutputFormat format);
QByteArray trailer(OutputFormat format);

// Appends one whole record, its final CR LF included.
void appendPcbRecord(std::string &out, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                     std::int64_t y2, std::string_view mil, std::string_view cen);
void appendAscRecord(std::string &out, std::int32_t lineId, std::int64_t x1, std::int64_t y1,
                     std::int64_t x2, std::int64_t y2, std::string_view mil, std::string_view cen);

// Save dialog filter as the format names it ("PCB|*.PCB") and in Qt's form ("PCB (*.PCB)").
QString filter(OutputFormat format);
QString dialogFilter(OutputFormat format);
QString defaultExtension(OutputFormat format); // ".PCB"

} // namespace TrackFormat
