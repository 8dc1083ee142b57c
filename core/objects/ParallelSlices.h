#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

// How many slices forEachSlice makes of `count` items for `threads`.
inline int sliceCount(int count, int threads)
{
    return std::clamp(threads, 1, std::max(1, count));
}

// Splits [0, count) into sliceCount(count, threads) contiguous slices, in order, and calls
// work(slice, begin, end) for each at the same time, the last one on the calling thread. Returns
// when all are done; an exception in any slice is thrown again here once all have ended.
template <class Work> void forEachNumberedSlice(int count, int threads, Work &&work)
{
    const int slices = sliceCount(count, threads);
    // An exception must not leave a helper thread: that would end the process.
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(slices));
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(std::size_t(slices - 1));
        for (int s = 0; s < slices; ++s) {
            const int begin = int(std::int64_t(count) * s / slices);
            const int end = int(std::int64_t(count) * (s + 1) / slices);
            const auto slice = [&work, &failures, s, begin, end]() noexcept {
                try {
                    work(s, begin, end);
                } catch (...) {
                    failures[std::size_t(s)] = std::current_exception();
                }
            };
            if (s + 1 < slices)
                helpers.emplace_back(slice);
            else
                slice();
        }
    }
    for (const std::exception_ptr &failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

// The same, calling work(begin, end).
template <class Work> void forEachSlice(int count, int threads, Work &&work)
{
    forEachNumberedSlice(count, threads, [&work](int, int begin, int end) { work(begin, end); });
}
