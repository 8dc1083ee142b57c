#pragma once

#include <cstddef>

// Memory that reads as zero. From 2 MiB on it comes straight from the system, untouched until
// used, in 2 MiB pages where the system has them: the planes and flags of a whole picture are
// written all over, and faulting in their 4 KiB pages one at a time costs more than some of the
// work done on them.
class ZeroedPages
{
public:
    explicit ZeroedPages(std::size_t bytes = 0);
    ~ZeroedPages();
    ZeroedPages(ZeroedPages &&other) noexcept;
    ZeroedPages &operator=(ZeroedPages &&other) noexcept;
    ZeroedPages(const ZeroedPages &) = delete;
    ZeroedPages &operator=(const ZeroedPages &) = delete;

    void *data() const { return m_data; }

private:
    void release();

    void *m_mapping = nullptr; // what the system gave, from which m_data is aligned; or none,
                               // and m_data is from calloc
    std::size_t m_mappingBytes = 0;
    void *m_data = nullptr;
};
