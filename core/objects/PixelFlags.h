#pragma once

#include "objects/ZeroedPages.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

// One bit a pixel for a whole picture, rows of 64-bit words. A word of clear bits lies before and
// after every row and a row of them above and below the picture, so that reading the ring round
// any pixel needs no bounds checks. Pixels in different words may be written from different
// threads: a column that is a multiple of 64 starts a new word.
class PixelFlags
{
public:
    PixelFlags(int width = 0, int height = 0)
        : m_width(width), m_height(height), m_stride((std::max(width, 0) + 63) / 64 + 2),
          m_size(std::size_t(m_stride) * std::size_t(std::max(height, 0) + 2)),
          m_memory(m_size * sizeof(std::uint64_t))
    {
    }

    int width() const { return m_width; }
    int height() const { return m_height; }

    bool test(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height)
            return false;
        return *word(x, y) >> (x & 63) & 1;
    }
    void set(int x, int y) { *word(x, y) |= std::uint64_t(1) << (x & 63); }
    void reset(int x, int y) { *word(x, y) &= ~(std::uint64_t(1) << (x & 63)); }
    // Sets or clears columns [first, end) of row y.
    void setSpan(int y, int first, int end, bool value = true)
    {
        while (first < end) {
            const int bit = first & 63;
            const int count = std::min(64 - bit, end - first);
            const std::uint64_t mask =
                count == 64 ? ~std::uint64_t(0) : ((std::uint64_t(1) << count) - 1) << bit;
            if (value)
                *word(first, y) |= mask;
            else
                *word(first, y) &= ~mask;
            first += count;
        }
    }
    // Sets every pixel that is set in `other`, a picture of the same size.
    void unite(const PixelFlags &other)
    {
        for (std::size_t i = 0; i < m_size; ++i)
            words()[i] |= other.words()[i];
    }
    // Clears every pixel that is set in `other`, a picture of the same size.
    void subtract(const PixelFlags &other)
    {
        for (std::size_t i = 0; i < m_size; ++i)
            words()[i] &= ~other.words()[i];
    }

    // The eight neighbours of (x, y) inside the picture, as bits counter-clockwise from the east:
    // E, NE, N, NW, W, SW, S, SE (y down).
    std::uint8_t ring(int x, int y) const
    {
        static constexpr auto ringOfBlock = [] {
            // Block bit 3 * row + column (rows from the top) to its ring bit; the centre has none.
            constexpr int ringBit[9] = {3, 2, 1, 4, -1, 0, 5, 6, 7};
            std::array<std::uint8_t, 512> table{};
            for (std::size_t block = 0; block < table.size(); ++block)
                for (std::size_t k = 0; k < 9; ++k)
                    if (ringBit[k] >= 0 && (block >> k & 1))
                        table[block] |= std::uint8_t(1 << ringBit[k]);
            return table;
        }();
        const std::uint64_t *above = word(x - 1, y - 1);
        const unsigned bit = unsigned(x - 1) & 63;
        auto three = [bit](const std::uint64_t *at) {
            return unsigned((at[0] >> bit | (at[1] << 1) << (63 - bit)) & 7);
        };
        return ringOfBlock[three(above) | three(above + m_stride) << 3 |
                           three(above + 2 * m_stride) << 6];
    }

    // Whether any pixel of the square of columns [x - reach, x + reach] and as many rows is set.
    bool anyNear(int x, int y, int reach) const
    {
        const int left = std::max(0, x - reach);
        const int right = std::min(m_width, x + reach + 1);
        for (int r = std::max(0, y - reach); r < std::min(m_height, y + reach + 1); ++r)
            for (int c = left; c < right;) {
                const int bit = c & 63;
                const int count = std::min(64 - bit, right - c);
                const std::uint64_t bits = *word(c, r) >> bit;
                if ((count == 64 ? bits : bits & ((std::uint64_t(1) << count) - 1)) != 0)
                    return true;
                c += count;
            }
        return false;
    }

    // The words of row y: pixel x is bit x % 64 of word x / 64.
    const std::uint64_t *rowWords(int y) const { return word(0, y); }
    int wordsPerRow() const { return m_stride - 2; }

    // Calls visit(first, end) for each stretch of clear pixels within columns [from, to) of row y.
    template <class Visit> void forEachClearSpan(int y, int from, int to, Visit &&visit) const
    {
        int x = from;
        while (x < to) {
            x = nextWith(false, x, y, to);
            if (x >= to)
                return;
            const int end = nextWith(true, x, y, to);
            visit(x, end);
            x = end;
        }
    }

private:
    std::uint64_t *words() const { return static_cast<std::uint64_t *>(m_memory.data()); }
    const std::uint64_t *word(int x, int y) const
    {
        return words() + std::ptrdiff_t(y + 1) * m_stride + 1 + (x >> 6);
    }
    std::uint64_t *word(int x, int y)
    {
        return words() + std::ptrdiff_t(y + 1) * m_stride + 1 + (x >> 6);
    }
    // The first column from x on, below `to`, whose bit equals `value`; `to` if none.
    int nextWith(bool value, int x, int y, int to) const
    {
        while (x < to) {
            const int bit = x & 63;
            std::uint64_t bits = (value ? *word(x, y) : ~*word(x, y)) >> bit;
            if (bits != 0)
                return std::min(to, x + std::countr_zero(bits));
            x += 64 - bit;
        }
        return to;
    }

    int m_width;
    int m_height;
    int m_stride;       // words a row, the two clear ones included
    std::size_t m_size; // words, the clear ones round the picture included
    ZeroedPages m_memory;
};
