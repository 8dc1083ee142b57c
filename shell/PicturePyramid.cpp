#include "PicturePyramid.h"

#include <algorithm>

namespace {

// One row of the next level from two rows of width `width`; an odd last column or row is
// averaged over the pixels there are (the caller passes the last row twice).
void halveRow(const uchar *top, const uchar *bottom, int width, uchar *out)
{
    const int pairs = width / 2;
    for (int x = 0; x < pairs; ++x) {
        const uchar *a = top + 6 * x;
        const uchar *b = bottom + 6 * x;
        uchar *o = out + 3 * x;
        o[0] = uchar((a[0] + a[3] + b[0] + b[3] + 2) >> 2);
        o[1] = uchar((a[1] + a[4] + b[1] + b[4] + 2) >> 2);
        o[2] = uchar((a[2] + a[5] + b[2] + b[5] + 2) >> 2);
    }
    if (width % 2) {
        const uchar *a = top + 6 * pairs;
        const uchar *b = bottom + 6 * pairs;
        uchar *o = out + 3 * pairs;
        for (int c = 0; c < 3; ++c)
            o[c] = uchar((a[c] + b[c] + 1) >> 1);
    }
}

} // namespace

void PicturePyramid::reset(const QImage *picture)
{
    m_copies = {};
    m_levels = {};
    m_ready.clear();
    m_readyCount = 0;
    if (!picture || picture->isNull())
        return;
    Q_ASSERT(picture->format() == QImage::Format_BGR888);
    // The picture is only read; its bits are taken without detaching a shared copy.
    m_levels[0] = {const_cast<uchar *>(picture->constBits()), picture->bytesPerLine(),
                   picture->width(), picture->height()};
    for (std::size_t k = 1; k < m_levels.size(); ++k) {
        const Level &finer = m_levels[k - 1];
        QImage &copy = m_copies[k];
        copy = QImage((finer.width + 1) / 2, (finer.height + 1) / 2, QImage::Format_BGR888);
        if (copy.isNull()) {
            m_copies = {};
            std::fill(m_levels.begin() + 1, m_levels.end(), Level());
            return;
        }
        m_levels[k] = {copy.bits(), copy.bytesPerLine(), copy.width(), copy.height()};
    }
    m_ready.assign(std::size_t((picture->height() + stripRows - 1) / stripRows), 0);
}

void PicturePyramid::markReady(int strip)
{
    char &ready = m_ready[std::size_t(strip)];
    if (!ready) {
        ready = 1;
        ++m_readyCount;
    }
}

void PicturePyramid::buildStrip(int strip)
{
    for (int k = 1; k < levelCount; ++k) {
        const Level &finer = m_levels[std::size_t(k - 1)];
        const Level &level = m_levels[std::size_t(k)];
        const int rows = stripRows >> k;
        const int first = strip * rows;
        const int end = std::min(level.height, first + rows);
        for (int y = first; y < end; ++y) {
            const int bottom = std::min(2 * y + 1, finer.height - 1);
            halveRow(finer.row(2 * y), finer.row(bottom), finer.width,
                     level.bits + level.stride * y);
        }
    }
}

qsizetype PicturePyramid::copyBytes() const
{
    qsizetype bytes = 0;
    for (const QImage &copy : m_copies)
        bytes += copy.sizeInBytes();
    return bytes;
}
