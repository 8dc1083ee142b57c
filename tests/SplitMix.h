#pragma once

#include <QList>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

// splitmix64, for test and benchmark pictures that are the same on every platform
// (std::uniform_*_distribution differ between libraries).

// A fixed pseudo-random value for a number, e.g. per byte of a picture.
inline std::uint64_t splitMixed(std::uint64_t value)
{
    value += 0x9e3779b97f4a7c15ull;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ull;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebull;
    return value ^ (value >> 31);
}

class SplitMix
{
public:
    explicit SplitMix(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next()
    {
        const std::uint64_t value = splitMixed(m_state);
        m_state += 0x9e3779b97f4a7c15ull;
        return value;
    }
    int below(int limit) { return int(next() % std::uint64_t(limit)); }
    int between(int low, int high) { return low + below(high - low + 1); }
    double uniform() { return double(next() >> 11) / double(1ull << 53); }
    double uniformBetween(double low, double high) { return low + (high - low) * uniform(); }
    double normal()
    {
        const double u = std::max(uniform(), 1e-12);
        return std::sqrt(-2 * std::log(u)) * std::cos(2 * std::numbers::pi * uniform());
    }
    template <class T> const T &pick(const QList<T> &items)
    {
        return items[below(int(items.size()))];
    }

private:
    std::uint64_t m_state;
};
