#pragma once

#include "colour/PickedColour.h"
#include "formats/OutputFormat.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class QThread;

// A two-sided conversion on a thread of its own: both sides' copper, the alignment, the nets and
// the files. It reports to the window's thread when it ends.
class TwoSidedRun : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QImage top;    // Format_BGR888, as the window shows it
        QImage bottom; // as scanned, seen from below
        QList<PickedColour> topColours;
        QList<PickedColour> bottomColours;
        QList<TraceColour> topBackground; // colours that are not copper
        QList<TraceColour> bottomBackground;
        std::int32_t dotsPerInch = 0;
        const OutputFormat *format = nullptr;
        QString outputPath;
    };

    using QObject::QObject;
    ~TwoSidedRun() override; // waits for a run under way

    bool isRunning() const;
    void start(Request request);

signals:
    // `error` is empty when the files are written; `report` tells how the sides were aligned.
    void completed(const QString &error, const QString &report);

private:
    std::unique_ptr<QThread> m_thread;
};
