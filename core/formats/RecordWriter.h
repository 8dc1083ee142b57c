#pragma once

#include <cassert>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Writes a record in place at the end of a buffer with plain stores instead of appends that
// each keep the string's size. Every store first checks that it fits, and grows the buffer
// when it does not, so no record can run past the buffer however long it gets.
class RecordWriter
{
public:
    explicit RecordWriter(std::string &out) : m_out(out)
    {
        const std::size_t start = out.size();
        out.resize(start + room);
        m_at = out.data() + start;
        m_end = out.data() + out.size();
    }
    ~RecordWriter() { m_out.resize(std::size_t(m_at - m_out.data())); }
    RecordWriter(const RecordWriter &) = delete;
    RecordWriter &operator=(const RecordWriter &) = delete;

    template <std::size_t N> void text(const char (&literal)[N]) { text({literal, N - 1}); }
    void text(std::string_view part)
    {
        fit(part.size());
        std::memcpy(m_at, part.data(), part.size());
        m_at += part.size();
    }
    void number(std::int64_t value)
    {
        fit(longestNumber);
        m_at = std::to_chars(m_at, m_end, value).ptr;
    }
    // printf's "%0.8d": at least eight digits, zeros in front, the sign before them.
    void eightDigits(std::int32_t value)
    {
        if (value < 0)
            text("-");
        zeroPadded(value < 0 ? std::uint32_t(0) - std::uint32_t(value) : std::uint32_t(value), 8);
    }
    // At least `width` digits (up to 10), zeros in front.
    void zeroPadded(std::uint32_t value, int width)
    {
        assert(width >= 0 && width <= 10);
        char digits[10];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        const auto length = end - digits;
        if (length < width) {
            fit(std::size_t(width - length));
            std::memset(m_at, '0', std::size_t(width - length));
            m_at += width - length;
        }
        text({digits, std::size_t(length)});
    }

private:
    static constexpr std::size_t longestNumber = 20; // -9223372036854775808
    // What most records take; a longer one grows the buffer as it goes.
    static constexpr std::size_t room = 256;

    void fit(std::size_t bytes)
    {
        if (std::size_t(m_end - m_at) < bytes) [[unlikely]]
            grow(bytes);
    }
    void grow(std::size_t bytes)
    {
        const std::size_t at = std::size_t(m_at - m_out.data());
        m_out.resize(at + bytes + room); // the string's capacity grows by doubling
        m_at = m_out.data() + at;
        m_end = m_out.data() + m_out.size();
    }

    std::string &m_out;
    char *m_at;
    char *m_end;
};
