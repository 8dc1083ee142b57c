#include "sides/AlignedPictures.h"

#include <cmath>
#include <cstring>

namespace {

// Grey, which neither copper nor board is, where the bottom scan does not reach.
constexpr uchar beyondScan = 0x80;

// The tints of the see-through view, blue, green, red as the picture stores them.
constexpr uchar topTint[3] = {0x20, 0x20, 0xe0};
constexpr uchar bottomTint[3] = {0xe0, 0x60, 0x20};
constexpr uchar bothTint[3] = {0xd0, 0x20, 0xb0};

// Marks the copper of a row in `marks` (one byte a pixel) with `bit`.
void markRow(const CopperRows &copper, int y, uchar bit, std::vector<uchar> &marks)
{
    if (y >= copper.height())
        return;
    for (const PixelRun &run : copper.row(y))
        for (std::int32_t x = run.first; x < run.end && x < std::int32_t(marks.size()); ++x)
            marks[std::size_t(x)] |= bit;
}

} // namespace

QPoint scannedBottomPixel(QPointF top, const SideTransform &transform, int scannedWidth)
{
    const QPointF mirrored = transform.unmap(top);
    return {scannedWidth - 1 - int(std::floor(mirrored.x())), int(std::floor(mirrored.y()))};
}

namespace {

// One row of the bottom scan laid onto the top, `width` pixels at row y of the top's frame.
void layBottomRow(const QImage &scanned, const SideTransform &transform, int y, int width,
                  uchar *out)
{
    // Along a row the point in the scan moves by a fixed step.
    const QPointF start = transform.unmap({0.5, y + 0.5});
    const QPointF alongRow = transform.unmap({1.5, y + 0.5}) - start;
    const int scannedWidth = scanned.width(), height = scanned.height();
    for (int x = 0; x < width; ++x, out += 3) {
        const double mx = start.x() + x * alongRow.x(), my = start.y() + x * alongRow.y();
        const int column = scannedWidth - 1 - int(std::floor(mx)), row = int(std::floor(my));
        if (mx < 0 || my < 0 || column < 0 || row >= height) {
            std::memset(out, beyondScan, 3);
            continue;
        }
        std::memcpy(out, scanned.constScanLine(row) + 3 * column, 3);
    }
}

} // namespace

QImage alignedBottomPicture(const QImage &scanned, const SideTransform &transform, QSize topSize)
{
    QImage aligned(topSize, QImage::Format_BGR888);
    if (aligned.isNull())
        return aligned;
    for (int y = 0; y < topSize.height(); ++y)
        layBottomRow(scanned, transform, y, topSize.width(), aligned.scanLine(y));
    return aligned;
}

QImage seeThroughPicture(const QImage &top, const QImage &scannedBottom,
                         const SideTransform &transform, const CopperRows &topCopper,
                         const CopperRows &alignedBottomCopper)
{
    QImage both(top.size(), QImage::Format_BGR888);
    if (both.isNull())
        return both;
    std::vector<uchar> marks(std::size_t(top.width()));
    std::vector<uchar> bottom(3 * std::size_t(top.width()));
    for (int y = 0; y < top.height(); ++y) {
        std::fill(marks.begin(), marks.end(), uchar(0));
        markRow(topCopper, y, 1, marks);
        markRow(alignedBottomCopper, y, 2, marks);
        layBottomRow(scannedBottom, transform, y, top.width(), bottom.data());
        const uchar *a = top.constScanLine(y);
        const uchar *b = bottom.data();
        uchar *out = both.scanLine(y);
        for (int x = 0; x < top.width(); ++x)
            for (int c = 0; c < 3; ++c) {
                const int i = 3 * x + c;
                // The pictures faded towards white, so that the tints stand out.
                const int faded = (a[i] + b[i] + 2 * 255) / 4;
                const uchar mark = marks[std::size_t(x)];
                const uchar *tint = mark == 1 ? topTint : mark == 2 ? bottomTint : bothTint;
                out[i] = mark ? uchar((faded + 3 * tint[c]) / 4) : uchar(faded);
            }
    }
    return both;
}
