#pragma once

#include "OutputFormat.h"
#include "TraceColour.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <string>

class QFile;
class QFileDevice;
class QSaveFile;
class TOSRT;

// Everything a run reads, taken by value when it starts.
struct RunRequest
{
    QImage picture; // Format_BGR888
    QList<TraceColour> colours;
    QString xres;      // resolution texts as typed
    QString yres;
    QString width;     // track width text, written as given
    int layerIndex = 0; // -1 when no layer is selected; the file gets index + 1
    OutputFormat format = OutputFormat::Pcb;
    QString outputPath;
};

// One conversion at a time: owns the output file and the counters, starts one TOSRT per colour,
// and serves their hand-overs on the thread it lives on. The line counter `id` lives as long as
// this object, so numbering continues from run to run.
class ConversionRun : public QObject
{
    Q_OBJECT

public:
    explicit ConversionRun(QObject *parent = nullptr);
    ~ConversionRun() override;

    // Checks the inputs, creates the file, writes the header and starts the workers.
    // Throws OstrelError (nothing started, nothing created) on bad input or an unwritable file.
    // An empty colour list does nothing and returns false.
    bool start(const RunRequest &request);

    bool isRunning() const { return m_workerCount > 0; }

    // Stops the workers and discards the unfinished file; completed() is not emitted.
    void abort();

    // Last ASC line number handed out; the next one is id + 1.
    qint32 id() const { return m_id; }
    void setId(qint32 value) { m_id = value; }

    qint64 progressMaximum() const { return m_progressMaximum; }

    // Hand-overs from the workers; run on this object's thread only.
    void StepProgress(int rows);
    qint32 NextLineId(qint32 count);
    void WriteRecord(const std::string &records);
    void WorkerDone(TOSRT *worker);

    bool cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

    // Throws the OstrelError that start() would throw for these resolution texts.
    static void checkResolutions(const QString &xres, const QString &yres);

signals:
    void progressRangeChanged(qint64 maximum);
    void progressChanged(qint64 position);
    // After the last worker: an empty error means the file is complete and in place.
    void completed(const QString &error);

private:
    void openOutput(const QString &path);
    QFileDevice *output() const;
    QString writeFailure() const;
    void write(const char *data, qint64 size);
    void write(const QByteArray &bytes);
    void finish();
    void discardFile();

    qint32 m_id = 0;
    int m_workerCount = 0;
    int m_DoneCount = 0;
    OutputFormat m_format = OutputFormat::Pcb;
    std::unique_ptr<QSaveFile> m_saveFile; // a new file or a regular one, replaced at the end
    std::unique_ptr<QFile> m_directFile;   // a device such as /dev/stdout, written as it goes
    QString m_writeError;
    qint64 m_progressMaximum = 0;
    qint64 m_progressPosition = 0;
    QList<TOSRT *> m_workers;
    std::atomic<bool> m_cancelled{false};
};
