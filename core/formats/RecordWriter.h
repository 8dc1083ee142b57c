#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Writes a record in place at the end of a buffer: one resize to the longest the record can
// be, then plain stores, instead of a dozen appends each checking the capacity.
class RecordWriter
{
public:
    static constexpr std::size_t longestNumber = 20; // -9223372036854775808

    RecordWriter(std::string &out, std::size_t longest) : m_out(out)
    {
        const std::size_t start = out.size();
        out.resize(start + longest);
        m_at = out.data() + start;
    }
    ~RecordWriter() { m_out.resize(std::size_t(m_at - m_out.data())); }
    RecordWriter(const RecordWriter &) = delete;
    RecordWriter &operator=(const RecordWriter &) = delete;

    template <std::size_t N> void text(const char (&literal)[N]) { text({literal, N - 1}); }
    void text(std::string_view part)
    {
        std::memcpy(m_at, part.data(), part.size());
        m_at += part.size();
    }
    void number(std::int64_t value) { m_at = std::to_chars(m_at, m_at + longestNumber, value).ptr; }
    // printf's "%0.8d": at least eight digits, zeros in front, the sign before them.
    void eightDigits(std::int32_t value)
    {
        if (value < 0)
            *m_at++ = '-';
        zeroPadded(value < 0 ? std::uint32_t(0) - std::uint32_t(value) : std::uint32_t(value), 8);
    }
    // At least `width` digits (up to 10), zeros in front.
    void zeroPadded(std::uint32_t value, int width)
    {
        char digits[10];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        const auto length = end - digits;
        if (length < width) {
            std::memset(m_at, '0', std::size_t(width - length));
            m_at += width - length;
        }
        text({digits, std::size_t(length)});
    }

private:
    std::string &m_out;
    char *m_at;
};
