#pragma once

#include "TwoSidedInputs.h"
#include "formats/OutputFormat.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

class QThread;
struct TwoSidedBoard;

// How the bottom was laid onto the top and how many nets the board has, as the window says it.
QString alignmentText(const TwoSidedBoard &board);

// A two-sided conversion on a thread of its own: both sides' copper, the alignment, the nets and
// the files. It reports to the window's thread when it ends.
class TwoSidedRun : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        TwoSidedInputs sides;
        const OutputFormat *format = nullptr;
        QString outputPath;
    };

    using QObject::QObject;
    ~TwoSidedRun() override; // cancels a run under way and waits for it

    bool isRunning() const;
    void start(Request request);
    // Stops a run under way soon, between its steps: it writes no file and reports nothing.
    void cancel();

signals:
    // `error` is empty when the files are written; `report` tells how the sides were aligned.
    void completed(const QString &error, const QString &report);

private:
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_cancelled = false;
};
