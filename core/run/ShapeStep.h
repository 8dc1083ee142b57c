#pragma once

#include "formats/OutputFormat.h"
#include "picture/PictureResolution.h"
#include "run/RunWorker.h"
#include "shapes/CopperRows.h"

#include <string>
#include <vector>

// The shape step of a conversion run: takes the scanners' runs band by band in order, makes
// them into the run's shapes, has the writer format them, and hands the records with the rows
// done over to the run, which appends them to the file.
class ShapeStep final : public RunWorker
{
public:
    // What the step makes of the copper.
    struct Plan
    {
        ShapeKind shapes = ShapeKind::Tracks;
        std::int32_t pictureWidth = 0;
        double dotsPerInch = defaultDotsPerInch; // objects are judged in mils at this resolution
        bool restAsPolygons = false;      // copper that is no object: polygons, else rectangles
        std::int64_t despecklePixels = 0; // polygons leave out areas and holes this small
    };

    // The writer stays the run's; the step uses it only while it runs.
    ShapeStep(const Plan &plan, ShapeWriter *writer, std::shared_ptr<BandQueue> queue,
              RunHandOver &run);

protected:
    void work() override;

private:
    void written(); // after each shape
    void writeRect(const RectShape &rect);
    void writePolygons(const CopperRows &copper, bool pours = false); // pours: as pours
    void writeObjects(CopperRows copper);
    void writePads(const std::vector<Pad> &pads);
    // Hands `records` and the rows done over to the run, and empties `records`.
    void handOver(std::int32_t rows, std::string &records);

    ShapeKind m_shapes;
    ShapeWriter *m_writer;
    std::int32_t m_width;
    double m_dotsPerInch;
    bool m_restAsPolygons;
    std::int64_t m_despecklePixels;
    std::string m_records; // records in hand, in file order
    std::int64_t m_shapesInHand = 0;
};
