#include "objects/ZeroedPages.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace {

constexpr std::size_t hugePage = std::size_t(2) << 20;

} // namespace

ZeroedPages::ZeroedPages(std::size_t bytes)
{
    if (bytes == 0)
        return;
    if (bytes < hugePage) {
        m_data = std::calloc(bytes, 1);
        if (!m_data)
            throw std::bad_alloc();
        return;
    }
    // A huge page more than asked for, so that the memory can start on a huge page's boundary.
    const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
    m_mappingBytes = rounded + hugePage;
    m_mapping =
        mmap(nullptr, m_mappingBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m_mapping == MAP_FAILED) {
        m_mapping = nullptr;
        throw std::bad_alloc();
    }
    const auto aligned = (std::uintptr_t(m_mapping) + hugePage - 1) & ~(hugePage - 1);
    m_data = reinterpret_cast<void *>(aligned);
    madvise(m_data, rounded, MADV_HUGEPAGE);
}

ZeroedPages::~ZeroedPages()
{
    release();
}

ZeroedPages::ZeroedPages(ZeroedPages &&other) noexcept
    : m_mapping(std::exchange(other.m_mapping, nullptr)),
      m_mappingBytes(std::exchange(other.m_mappingBytes, 0)),
      m_data(std::exchange(other.m_data, nullptr))
{
}

ZeroedPages &ZeroedPages::operator=(ZeroedPages &&other) noexcept
{
    if (this != &other) {
        release();
        m_mapping = std::exchange(other.m_mapping, nullptr);
        m_mappingBytes = std::exchange(other.m_mappingBytes, 0);
        m_data = std::exchange(other.m_data, nullptr);
    }
    return *this;
}

void ZeroedPages::release()
{
    if (m_mapping)
        munmap(m_mapping, m_mappingBytes);
    else
        std::free(m_data);
}
