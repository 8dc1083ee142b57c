#pragma once

#include <cstdint>
#include <numeric>
#include <vector>

// Sets of indices joined one pair at a time; each set is known by its root, its smallest index.
class UnionFind
{
public:
    explicit UnionFind(std::size_t size) : m_parent(size)
    {
        std::iota(m_parent.begin(), m_parent.end(), std::uint32_t(0));
    }
    std::uint32_t root(std::uint32_t i)
    {
        while (m_parent[i] != i) {
            m_parent[i] = m_parent[m_parent[i]];
            i = m_parent[i];
        }
        return i;
    }
    void join(std::uint32_t a, std::uint32_t b)
    {
        a = root(a);
        b = root(b);
        // The smaller index stays the root, so areas keep the order of their first run.
        if (a < b)
            m_parent[b] = a;
        else if (b < a)
            m_parent[a] = b;
    }
    std::vector<std::uint32_t> &parents() { return m_parent; }

private:
    std::vector<std::uint32_t> m_parent;
};
