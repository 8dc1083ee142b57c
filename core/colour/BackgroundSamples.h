#pragma once

#include <QImage>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class ColourMatcher;

// The clear background samples of a Format_BGR888 picture, one pixel in sampleStep x sampleStep,
// for the drift of LocalBackgroundLabeller: which background colour each sample is a clear
// sample of, worked out once for each sample row, and the sums of the samples over whole blocks
// of rows. A conversion's scanners take bands of rows in turn, so each band starts its drift
// window afresh: shared between them, every sample row is read once, and a window placed anew
// adds up two blocks instead of every sample row it spans. Safe to use from several threads at
// once; the matcher must outlive it (the picture is held, shallowly).
class BackgroundSamples
{
public:
    static constexpr int sampleStep = 4;
    static constexpr int blockRows = 64; // rows [64 b, 64 b + 64) are block b

    // Per sample column: how far its clear samples lie from the background colour each is a
    // clear sample of, summed, and how many there are.
    struct Sums
    {
        std::int32_t blue = 0, green = 0, red = 0, samples = 0;
    };

    BackgroundSamples(const QImage &picture, const ColourMatcher &matcher);
    ~BackgroundSamples();
    BackgroundSamples(const BackgroundSamples &) = delete;
    BackgroundSamples &operator=(const BackgroundSamples &) = delete;

    int sampleColumns() const { return m_sampleColumns; }
    int height() const { return m_picture.height(); }

    // Adds `sign` times the samples of the picture's row `row` (a multiple of sampleStep) to
    // `sums`, one for each sample column. Says whether the row held a clear sample.
    bool addRow(int row, int sign, Sums *sums);
    // The same for every sample row of block `block`.
    void addBlock(int block, Sums *sums);

private:
    const std::uint8_t *picksOfRow(int row);
    const std::vector<Sums> &sumsOfBlock(int block);

    QImage m_picture;
    const ColourMatcher &m_matcher;
    int m_sampleColumns;
    std::vector<std::array<int, 3>> m_backgroundBytes; // blue, green, red of each pick
    // Per sample row: 1 + the index of the background colour each sample is a clear sample of,
    // or 0.
    std::vector<std::uint8_t> m_picks;
    std::unique_ptr<std::once_flag[]> m_rowsPicked;
    std::vector<std::vector<Sums>> m_blockSums;
    std::unique_ptr<std::once_flag[]> m_blocksSummed;
};
