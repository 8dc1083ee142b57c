#include "formats/Ipc356Format.h"

#include "formats/MetricGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr std::int64_t largestIpcCoordinate = 999'999'000; // six digits of 1 um

// One 80-column record, filled in by the columns the standard gives each field (from 1).
class FixedRecord
{
public:
    FixedRecord() : m_line(80, ' ') {}

    void put(std::size_t column, std::string_view text)
    {
        m_line.replace(column - 1, text.size(), text);
    }
    // Digits with zeros in front, `digits` wide; larger values are held at the largest.
    void putNumber(std::size_t column, std::int64_t value, int digits)
    {
        std::int64_t largest = 1;
        for (int i = 0; i < digits; ++i)
            largest *= 10;
        std::string text = std::to_string(std::clamp<std::int64_t>(value, 0, largest - 1));
        put(column, std::string(std::size_t(digits) - text.size(), '0') + text);
    }
    // A coordinate: its letter, its sign, six digits.
    void putCoordinate(std::size_t column, char axis, std::int64_t value)
    {
        put(column, std::string(1, axis) + (value < 0 ? "-" : "+"));
        putNumber(column + 2, std::abs(value), 6);
    }

    void appendTo(std::string &out) const
    {
        out += m_line.substr(0, m_line.find_last_not_of(' ') + 1);
        out += '\n';
    }

private:
    std::string m_line;
};

class Ipc356Writer final : public ShapeWriter
{
public:
    explicit Ipc356Writer(const OutputSettings &settings)
        : ShapeWriter(settings), m_grid(settings, MetricGrid::YAxis::Up, largestIpcCoordinate,
                                        QStringLiteral("IPC-D-356A")),
          m_footprints(settings.footprintsBefore)
    {
    }

    void header(std::string &out) override
    {
        out += "C  IPC-D-356A netlist of a scanned board\n"
               "C  written by Ostrel " OSTREL_VERSION "\n"
               "P  UNITS CUST 1\n"
               "P  DIM   N\n";
    }

    void trailer(std::string &out) override { out += "999\n"; }

    // Copper between the pads: no record.
    void polygon(std::string &, const PolygonShape &) override {}
    void rect(std::string &, const RectShape &) override {}
    void trackSegment(std::string &, const TrackSegment &) override {}

    void pad(std::string &out, const Pad &pad) override
    {
        const bool drilled = pad.drill > 0;
        const bool bottom = settings().layer == 6;
        FixedRecord record;
        record.put(1, drilled ? "317" : "327");
        record.put(4, net() > 0 ? netName(net()) : std::string("N/C"));
        if (pad.via) {
            record.put(21, "VIA");
        } else {
            record.put(21, "P" + std::to_string(++m_footprints));
            record.put(27, "-");
            record.put(28, "1");
        }
        if (drilled) {
            record.put(33, "D");
            record.putNumber(34, micrometres(pad.drill), 4);
            record.put(38, "P");
        }
        // Reached from both sides through a hole, else from the side it lies on.
        record.put(39, drilled ? "A00" : bottom ? "A02" : "A01");
        record.putCoordinate(42, 'X', roundedMicrometres(m_grid.xAt(pad.centre.x())));
        record.putCoordinate(50, 'Y', roundedMicrometres(m_grid.yAt(pad.centre.y())));
        // A pad turned by other than quarter turns: its own size and its turn in whole degrees.
        const bool upright = standsUpright(pad);
        const QSizeF size = upright ? uprightPadSize(pad) : QSizeF(pad.width, pad.height);
        record.put(58, "X");
        record.putNumber(59, micrometres(size.width()), 4);
        record.put(63, "Y");
        record.putNumber(64, micrometres(pad.shape == PadShape::Round ? 0 : size.height()), 4);
        record.put(68, "R");
        record.putNumber(69, upright ? 0 : std::llround(counterclockwiseTurn(pad)) % 180, 3);
        // Solder mask over the sides the pad is not open on: none for a hole, the other side
        // for a surface pad.
        record.put(73, drilled ? "S0" : bottom ? "S1" : "S2");
        record.appendTo(out);
    }

private:
    static std::int64_t roundedMicrometres(std::int64_t nanometres)
    {
        return std::llround(double(nanometres) / 1000);
    }
    std::int64_t micrometres(double pixels) const
    {
        return roundedMicrometres(m_grid.length(pixels));
    }

    MetricGrid m_grid;
    std::int32_t m_footprints;
};

} // namespace

const OutputFormat &ipc356Format()
{
    static const OutputFormat format{
        QStringLiteral("IPC356"),
        {QStringLiteral("ipc")},
        QStringLiteral("IPC-D-356A|*.ipc"),
        QStringLiteral(".ipc"),
        {ShapeKind::Objects},
        [](const OutputSettings &settings) -> std::unique_ptr<ShapeWriter> {
            return std::make_unique<Ipc356Writer>(settings);
        },
    };
    return format;
}
