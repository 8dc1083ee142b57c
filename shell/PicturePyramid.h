#pragma once

#include <QImage>
#include <array>
#include <vector>

// A picture and copies of it reduced 2, 4, ... 32 times (each a 2 x 2 box filter of the one
// before), for drawing the picture zoomed out without aliasing. The copies are made strip by
// strip on worker threads: buildStrip writes only the rows that come from its strip, and the
// view draws a strip from the copies once it is marked ready on the view's thread.
class PicturePyramid
{
public:
    static constexpr int levelCount = 6;  // level k is reduced 2^k times; level 5 serves 1/32
    static constexpr int stripRows = 256; // picture rows per strip, a multiple of 2^5

    struct Level
    {
        uchar *bits = nullptr; // blue-green-red bytes, row 0 on top
        qsizetype stride = 0;
        int width = 0;
        int height = 0;

        const uchar *row(int y) const { return bits + stride * y; }
    };

    // Takes a Format_BGR888 picture (or none) that must outlive the pyramid or be replaced
    // first; allocates the copies. No strip is ready until built and marked. Without memory for
    // the copies there are no strips: the view samples the picture.
    void reset(const QImage *picture);

    bool isEmpty() const { return m_levels[0].bits == nullptr; }
    const Level &level(int k) const { return m_levels[std::size_t(k)]; }
    int stripCount() const { return int(m_ready.size()); }
    int stripOfRow(int level, int y) const { return (y << level) / stripRows; }
    bool isReady(int strip) const
    {
        return strip < stripCount() && m_ready[std::size_t(strip)] != 0;
    }
    bool isComplete() const { return m_readyCount == stripCount(); }
    void markReady(int strip);

    // Fills the strip's rows of levels 1 and up; safe on a worker thread beside other strips.
    void buildStrip(int strip);

    // Bytes held beyond the picture.
    qsizetype copyBytes() const;

private:
    std::array<QImage, levelCount> m_copies; // [0] stays null: level 0 is the picture itself
    std::array<Level, levelCount> m_levels;
    std::vector<char> m_ready;
    int m_readyCount = 0;
};
