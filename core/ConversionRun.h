#pragma once

#include "PickedColour.h"
#include "formats/OutputFormat.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <string>

class BandQueue;
class QFileDevice;
class QSaveFile;
class QFile;
class RunWorker;

// Everything a run reads, taken by value when it starts.
struct RunRequest
{
    QImage picture; // Format_BGR888
    QList<PickedColour> colours;
    QString xres; // resolution texts as typed
    QString yres;
    QString width;                        // track width in mils as typed: digits, or empty
    int layerIndex = 0;                   // -1 when no layer is selected; the file gets index + 1
    const OutputFormat *format = nullptr; // PCB when none is given
    std::optional<ShapeKind> shapes;      // the format's first kind when none is given
    qint64 despecklePixels = 0; // polygons leave out copper areas and holes of so many pixels
    QString outputPath;         // "-", /dev/stdout and /dev/fd/N write to that stream as it stands
    QString picturePath; // the picture's file, which the output must never replace; may be empty
};

// One conversion at a time: owns the output file, the writer and the counters; starts the
// scanners (TOSRT) and the shape step, and serves their hand-overs on the thread it lives on.
// The line counter `id` lives as long as this object, so numbering continues from run to run.
class ConversionRun : public QObject
{
    Q_OBJECT

public:
    explicit ConversionRun(QObject *parent = nullptr);
    ~ConversionRun() override;

    // Checks the inputs, creates the file, writes the header and starts the threads.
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

    // Hand-overs from the shape step; run on this object's thread only.
    void StepProgress(int rows);
    void WriteRecord(const std::string &records, qint32 lastLineId, qint64 shapes);
    void WorkerDone(RunWorker *worker);

    // Throw the OstrelError that start() would throw for these texts.
    static void checkResolutions(const QString &xres, const QString &yres);
    // The resolution objects are recognised at: X and Y, which must be the same.
    static qint32 objectResolution(const QString &xres, const QString &yres);
    static void checkWidth(const QString &width);
    // Throws when writing to `output` would replace the file `picture` (compared as files, not
    // names: links and other names of the same file count).
    static void checkOutputKeepsPicture(const QString &output, const QString &picture);

signals:
    void progressRangeChanged(qint64 maximum);
    void progressChanged(qint64 position);
    // After the last thread: an empty error means the file is complete and in place.
    void completed(const QString &error);

private:
    void openOutput(const QString &path);
    QFileDevice *output() const;
    QString writeFailure() const;
    void write(const char *data, qint64 size);
    void write(const std::string &text) { write(text.data(), qint64(text.size())); }
    void startWorkers(const RunRequest &request, ShapeKind shapes);
    void stopWorkers();
    void finish();
    void discardFile();

    qint32 m_id = 0;
    std::unique_ptr<QSaveFile> m_saveFile; // a new file or a regular one, replaced at the end
    std::unique_ptr<QFile> m_directFile;   // a stream or device, written as it goes
    std::unique_ptr<ShapeWriter> m_writer;
    const OutputFormat *m_format = nullptr; // of the run under way
    OutputSettings m_settings;
    std::shared_ptr<BandQueue> m_queue;
    QList<RunWorker *> m_workers;
    int m_workerCount = 0; // threads started for the run under way, 0 between runs
    int m_DoneCount = 0;   // of those, the ones that have ended
    QString m_outputName;  // as messages name it
    QString m_writeError;
    bool m_stopping = false;
    double m_dotsPerInch = 600;    // of the run under way
    bool m_restAsPolygons = false; // its format holds polygons
    qint64 m_progressMaximum = 0;
    qint64 m_progressPosition = 0;
    qint64 m_shapeCount = 0;
    ShapeKind m_shapeKind = ShapeKind::Tracks;
};
