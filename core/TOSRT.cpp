#include "TOSRT.h"

#include "BlockingCall.h"
#include "ConversionRun.h"
#include "RowScanner.h"
#include "TrackGeometry.h"

#include <vector>

namespace {

// A hand-over carries whole rows; it goes once this many bytes of records or rows are in hand.
constexpr std::size_t handOverBytes = 128 * 1024;
constexpr int handOverRows = 64;
// Bytes of an ASC record, to size a batch before its line numbers are known.
constexpr std::size_t ascRecordBytes = 64;

struct Track
{
    std::int64_t x1, x2, y;
};

} // namespace

TOSRT::TOSRT(const QImage &wMask, TraceColour wColor, qint32 xres, qint32 yres,
             const QByteArray &mil, const QByteArray &cen, OutputFormat format, ConversionRun *run)
    : bMask(wMask), bColor(wColor), bmil(mil.toStdString()), bcen(cen.toStdString()),
      bxres(xres), byres(yres), bformat(format), brun(run)
{
    // The run counts the worker's end on its own thread, then deletes it.
    connect(this, &QThread::finished, brun, [run = brun, self = this] { run->WorkerDone(self); });
    start();
}

TOSRT::~TOSRT()
{
    waitForEnd();
}

void TOSRT::waitForEnd()
{
    wait();
    bended.load(std::memory_order_acquire);
}

void TOSRT::run()
{
    try {
        Execute();
    } catch (...) {
        // A worker that meets an error ends silently; the run reports what went wrong.
    }
    bended.store(true, std::memory_order_release);
}

void TOSRT::Execute()
{
    const int width = bMask.width();
    const int height = bMask.height();
    if (bxres == 0 || byres == 0)
        return; // no scale, no rows
    const float c = milsPerPixel(bxres);
    const float e = milsPerPixel(byres);
    const int lastRow = height - 1;

    std::vector<Track> tracks; // ASC: tracks waiting for their line numbers
    int rowsInHand = 0;
    for (int r = 0; r < height; ++r) {
        if (brun->cancelled())
            return;
        const std::int64_t y = toMils(lastRow - r, e);
        scanRow(bMask.constScanLine(r), width, bColor, [&](int a, int i) {
            const std::int64_t x1 = toMils(a, c);
            const std::int64_t x2 = toMils(i, c);
            if (bformat == OutputFormat::Pcb)
                TrackFormat::appendPcbRecord(bs, x1, y, x2, y, bmil, bcen);
            else
                tracks.push_back({x1, x2, y});
        });
        ++rowsInHand;
        const std::size_t bytesInHand = bs.size() + tracks.size() * ascRecordBytes;
        if (bytesInHand >= handOverBytes || rowsInHand >= handOverRows || r == lastRow) {
            if (!tracks.empty()) {
                const qint32 count = qint32(tracks.size());
                std::uint32_t lineId = std::uint32_t(
                    callOnOwnerThread(brun, [this, count] { return brun->NextLineId(count); }));
                for (const Track &t : tracks)
                    TrackFormat::appendAscRecord(bs, qint32(lineId++), t.x1, t.y, t.x2, t.y,
                                                 bmil, bcen);
                tracks.clear();
            }
            handOver(rowsInHand);
            rowsInHand = 0;
        }
    }
}

void TOSRT::handOver(int rows)
{
    callOnOwnerThread(brun, [this, rows] {
        brun->StepProgress(rows);
        if (!bs.empty())
            brun->WriteRecord(bs);
    });
    bs.clear();
}
