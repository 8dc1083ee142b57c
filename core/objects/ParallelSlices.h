#pragma once

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

// How many slices forEachSlice makes of `count` items for `threads`.
inline int sliceCount(int count, int threads)
{
    return std::clamp(threads, 1, std::max(1, count));
}

// Splits [0, count) into sliceCount(count, threads) contiguous slices, in order, and calls
// work(slice, begin, end) for each at the same time, the last one on the calling thread. Returns
// when all are done.
template <class Work> void forEachNumberedSlice(int count, int threads, Work &&work)
{
    const int slices = sliceCount(count, threads);
    std::vector<std::jthread> helpers;
    helpers.reserve(std::size_t(slices - 1));
    for (int s = 0; s < slices; ++s) {
        const int begin = int(std::int64_t(count) * s / slices);
        const int end = int(std::int64_t(count) * (s + 1) / slices);
        if (s + 1 < slices)
            helpers.emplace_back([&work, s, begin, end] { work(s, begin, end); });
        else
            work(s, begin, end);
    }
}

// The same, calling work(begin, end).
template <class Work> void forEachSlice(int count, int threads, Work &&work)
{
    forEachNumberedSlice(count, threads, [&work](int, int begin, int end) { work(begin, end); });
}
