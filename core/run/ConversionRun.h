#pragma once

#include "colour/PickedColour.h"
#include "formats/OutputFormat.h"
#include "run/RunHandOver.h"
#include "run/RunInputs.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>

class BandQueue;
class OutputFile;
class RunWorker;

// Everything a run reads, taken by value when it starts. The front ends check what the user
// typed (RunInputs.h) and hand over numbers.
struct RunRequest
{
    QImage picture; // Format_BGR888
    QList<PickedColour> colours;
    QList<TraceColour> background;          // colours that are not copper: see ColourMatcher
    std::int32_t xres = defaultDotsPerInch; // dots per inch, from 1 up
    std::int32_t yres = defaultDotsPerInch;
    QString width = QStringLiteral("2");  // track width in mils as typed: digits, or empty
    int layerIndex = 0;                   // -1 when no layer is selected; the file gets index + 1
    const OutputFormat *format = nullptr; // PCB when none is given
    std::optional<ShapeKind> shapes;      // the format's first kind when none is given
    qint64 despecklePixels = 0;  // polygons leave out copper areas and holes of so many pixels
    bool smoothOutlines = false; // polygons of few straight edges (OutputSettings)
    QString outputPath;          // "-", /dev/stdout and /dev/fd/N write to that stream as it stands
    QString picturePath; // the picture's file, which the output must never replace; may be empty
};

// One conversion at a time: owns the output file, the writer and the counters; starts the
// scanners (BandScanner) and the shape step, and takes what they hand over on the thread it
// lives on. The line counter `id` lives as long as this object, so numbering continues from
// run to run.
class ConversionRun : public QObject, private RunHandOver
{
    Q_OBJECT

public:
    explicit ConversionRun(QObject *parent = nullptr);
    ~ConversionRun() override;

    // Checks the request, creates the file, writes the header and starts the threads.
    // Throws OstrelError (nothing started, nothing created) on bad input, an output that would
    // replace the picture, an unwritable file or a thread that cannot start.
    // An empty colour list does nothing and returns false.
    bool start(const RunRequest &request);

    bool isRunning() const { return m_workerCount > 0; }

    // Stops the threads and discards the unfinished file; completed() is not emitted.
    void abort();

    // Last ASC line number handed out; the next one is id + 1.
    qint32 id() const { return m_id; }
    void setId(qint32 value) { m_id = value; }

    qint64 progressMaximum() const { return m_progressMaximum; }
    // Shapes written by the run under way or the last one, and their kind.
    qint64 shapeCount() const { return m_shapeCount; }
    ShapeKind shapeKind() const { return m_shapeKind; }

signals:
    void progressRangeChanged(qint64 maximum);
    void progressChanged(qint64 position);
    // After the last thread: an empty error means the file is complete and in place.
    void completed(const QString &error);

private:
    // RunHandOver, called on the workers' threads.
    void handOver(std::int32_t rows, const std::string &records, std::int32_t lastLineId,
                  std::int64_t shapes) override;
    void workerEnded(const QString &failure) override;

    void take(std::int32_t rows, const std::string &records, std::int32_t lastLineId,
              std::int64_t shapes);
    void startWorkers(const RunRequest &request, const OutputSettings &settings);
    void collectEndedWorkers();
    void workerFinished(RunWorker *worker);
    void stopWorkers();
    void finish();
    QString finishFile();
    void discardFile();

    qint32 m_id = 0;
    std::unique_ptr<OutputFile> m_file;
    std::unique_ptr<ShapeWriter> m_writer;
    std::shared_ptr<BandQueue> m_queue;
    QList<RunWorker *> m_workers;
    int m_workerCount = 0; // threads started for the run under way, 0 between runs
    int m_doneCount = 0;   // of those, the ones that have ended
    bool m_stopping = false;
    // Ended workers are looked for on the run's own thread: a worker tells nothing when it
    // ends, since telling would need memory it may no longer get.
    QTimer m_endWatch;
    qint64 m_progressMaximum = 0;
    qint64 m_progressPosition = 0;
    qint64 m_shapeCount = 0;
    ShapeKind m_shapeKind = ShapeKind::Tracks;
};
