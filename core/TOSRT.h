#pragma once

#include "OutputFormat.h"
#include "TraceColour.h"

#include <QImage>
#include <QThread>
#include <atomic>
#include <string>

class ConversionRun;

// Scans the picture for horizontal runs of one colour and has them written as track records.
// Starts at once; everything it reads is its own copy, so the window may change its picture.
class TOSRT final : public QThread
{
    Q_OBJECT

public:
    TOSRT(const QImage &wMask, TraceColour wColor, qint32 xres, qint32 yres, const QByteArray &mil,
          const QByteArray &cen, OutputFormat format, ConversionRun *run);
    ~TOSRT() override;

    // Waits until the thread has ended; everything it did is then visible to the caller.
    void waitForEnd();

protected:
    void run() override; // Execute

private:
    void Execute();
    void handOver(int rows);

    QImage bMask;
    TraceColour bColor;
    std::string bmil;
    std::string bcen;
    qint32 bxres;
    qint32 byres;
    std::string bs; // records of the rows in hand, in scan order
    OutputFormat bformat;
    ConversionRun *brun;
    // Qt's thread end is invisible to thread checkers; this release/acquire pair is not.
    std::atomic<bool> bended{false};
};
