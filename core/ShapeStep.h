#pragma once

#include "RunWorker.h"
#include "formats/OutputFormat.h"

#include <string>

// The shape step of a conversion run: takes the scanners' runs band by band in order, makes
// them into the run's shapes, has the writer format them, and hands the records with the rows
// done to the run's own thread, which appends them to the file.
class ShapeStep final : public RunWorker
{
    Q_OBJECT

public:
    // The writer stays the run's; the step uses it only while it runs.
    ShapeStep(ShapeKind shapes, ShapeWriter *writer, std::int32_t pictureWidth,
              std::shared_ptr<BandQueue> queue, ConversionRun *run);

protected:
    void work() override;

private:
    void handOver(std::int32_t rows);

    ShapeKind m_shapes;
    ShapeWriter *m_writer;
    std::int32_t m_width;
    std::string bs; // records in hand, in file order
    qint64 m_shapesInHand = 0;
};
