#pragma once

#include <algorithm>
#include <thread>
#include <vector>

// Splits [0, count) into up to `threads` contiguous slices and calls work(begin, end) for each at
// the same time, the last one on the calling thread. Returns when all are done.
template <class Work> void forEachSlice(int count, int threads, Work &&work)
{
    const int slices = std::clamp(threads, 1, std::max(1, count));
    std::vector<std::jthread> helpers;
    helpers.reserve(std::size_t(slices - 1));
    for (int s = 0; s < slices; ++s) {
        const int begin = int(std::int64_t(count) * s / slices);
        const int end = int(std::int64_t(count) * (s + 1) / slices);
        if (s + 1 < slices)
            helpers.emplace_back([&work, begin, end] { work(begin, end); });
        else
            work(begin, end);
    }
}
