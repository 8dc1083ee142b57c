#pragma once

#include "TraceColour.h"

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Calls onRun(first, end) for every maximal run of `colour` in one row of `width` blue-green-red
// pixels, left to right. `first` is the run's first column; `end` is the first column after the
// run, or the run's own last column when the run reaches the right edge.
template <class OnRun>
inline void scanRow(const unsigned char *row, int width, TraceColour colour, OnRun &&onRun)
{
    const auto red = static_cast<unsigned char>(redOf(colour));
    const auto green = static_cast<unsigned char>(greenOf(colour));
    const auto blue = static_cast<unsigned char>(blueOf(colour));
    int first = -1; // first column of the run under way, -1 when none
    int i = 0;
    // Colours with a top byte never occur in a picture: skip straight to "no runs".
    if ((std::uint32_t(colour) >> 24) != 0)
        return;
#if defined(__SSE2__)
    // Sixteen pixels are 48 bytes: three vectors, each compared with the colour in its phase.
    const auto r = char(red), g = char(green), b = char(blue);
    const __m128i phase0 = _mm_setr_epi8(b, g, r, b, g, r, b, g, r, b, g, r, b, g, r, b);
    const __m128i phase1 = _mm_setr_epi8(g, r, b, g, r, b, g, r, b, g, r, b, g, r, b, g);
    const __m128i phase2 = _mm_setr_epi8(r, b, g, r, b, g, r, b, g, r, b, g, r, b, g, r);
    constexpr std::uint64_t pixelBits = 0x249249249249ull; // bit 3p for pixel p of the block
    for (; i + 16 <= width; i += 16) {
        const auto *block = reinterpret_cast<const __m128i *>(row + 3 * i);
        const std::uint64_t equal =
            std::uint64_t(std::uint16_t(
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(block), phase0)))) |
            std::uint64_t(std::uint16_t(
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(block + 1), phase1))))
                << 16 |
            std::uint64_t(std::uint16_t(
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(block + 2), phase2))))
                << 32;
        const std::uint64_t matching = equal & (equal >> 1) & (equal >> 2) & pixelBits;
        const std::uint64_t other = ~matching & pixelBits;
        int p = 0;
        for (;;) {
            const std::uint64_t ahead = ~std::uint64_t(0) << (3 * p);
            const std::uint64_t next = (first < 0 ? matching : other) & ahead;
            if (next == 0)
                break;
            p = __builtin_ctzll(next) / 3;
            if (first < 0) {
                first = i + p;
            } else {
                onRun(first, i + p);
                first = -1;
            }
        }
    }
#endif
    for (; i < width; ++i) {
        const unsigned char *pixel = row + 3 * i;
        const bool match = pixel[0] == blue && pixel[1] == green && pixel[2] == red;
        if (match) {
            if (first < 0)
                first = i;
        } else if (first >= 0) {
            onRun(first, i);
            first = -1;
        }
    }
    if (first >= 0)
        onRun(first, width - 1);
}
