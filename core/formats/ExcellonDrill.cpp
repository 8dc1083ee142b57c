#include "formats/ExcellonDrill.h"

#include "formats/MetricGrid.h"

#include <map>

namespace {

constexpr std::int64_t largestDrillCoordinate = 999'999'999; // 999.999 mm
constexpr std::int64_t toolGrid = 10'000;                    // diameters to 10 um

} // namespace

std::string excellonDrill(const std::vector<DrillHole> &holes, const OutputSettings &settings)
{
    const MetricGrid grid(settings, MetricGrid::YAxis::Up, largestDrillCoordinate,
                          QStringLiteral("Excellon"));
    std::map<std::int64_t, std::vector<QPointF>> byDiameter;
    for (const DrillHole &hole : holes)
        byDiameter[(grid.length(hole.diameter) + toolGrid / 2) / toolGrid * toolGrid].push_back(
            hole.centre);

    std::string out;
    {
        RecordWriter record(out);
        record.text("M48\n"
                    "; #@! TF.GenerationSoftware,Ostrel,Ostrel," OSTREL_VERSION "\n"
                    "; #@! TF.FileFunction,Plated,1,2,PTH\n"
                    "FMAT,2\n"
                    "METRIC\n");
        int tool = 0;
        for (const auto &[diameter, centres] : byDiameter) {
            record.text("T");
            record.number(++tool);
            record.text("C");
            writeMillimetres(record, diameter);
            record.text("\n");
        }
        record.text("%\nG90\nG05\n");
        tool = 0;
        for (const auto &[diameter, centres] : byDiameter) {
            record.text("T");
            record.number(++tool);
            record.text("\n");
            for (const QPointF &centre : centres) {
                record.text("X");
                writeMillimetres(record, grid.xAt(centre.x()));
                record.text("Y");
                writeMillimetres(record, grid.yAt(centre.y()));
                record.text("\n");
            }
        }
        record.text("M30\n");
    } // the record ends here, before the text is handed on
    return out;
}
