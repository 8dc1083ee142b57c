#include "colour/LocalBackgroundLabeller.h"

#include "colour/ColourMatcher.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Each byte moved down by one amount and up by another, held within 0 and 255.
void moveBytes(const unsigned char *bytes, const unsigned char *down, const unsigned char *up,
               int count, unsigned char *moved)
{
    int i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16) {
        const auto load = [i](const unsigned char *from) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
        };
        _mm_storeu_si128(reinterpret_cast<__m128i *>(moved + i),
                         _mm_adds_epu8(_mm_subs_epu8(load(bytes), load(down)), load(up)));
    }
#endif
    for (; i < count; ++i)
        moved[i] = static_cast<unsigned char>(std::clamp(bytes[i] - down[i] + up[i], 0, 255));
}

// vertical[x] = above[x] + 2 middle[x] + below[x].
void sumDown(const std::int8_t *above, const std::int8_t *middle, const std::int8_t *below,
             int count, std::int16_t *vertical)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= count; x += 16) {
        const auto load = [x](const std::int8_t *from) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + x));
        };
        const __m128i a = load(above), b = load(middle), c = load(below);
        const __m128i aSign = _mm_cmpgt_epi8(zero, a), bSign = _mm_cmpgt_epi8(zero, b),
                      cSign = _mm_cmpgt_epi8(zero, c);
        const __m128i low =
            _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, aSign), _mm_unpacklo_epi8(c, cSign)),
                          _mm_slli_epi16(_mm_unpacklo_epi8(b, bSign), 1));
        const __m128i high =
            _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, aSign), _mm_unpackhi_epi8(c, cSign)),
                          _mm_slli_epi16(_mm_unpackhi_epi8(b, bSign), 1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(vertical + x), low);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(vertical + x + 8), high);
    }
#endif
    for (; x < count; ++x)
        vertical[x] = std::int16_t(above[x] + 2 * middle[x] + below[x]);
}

// labels[x] = the item of codes[x] where vertical[x - 1] + 2 vertical[x] + vertical[x + 1] > 0,
// else 0, for x from `first` to before `end`; the columns either side must exist.
void decideAcross(const std::int16_t *vertical, const std::uint32_t *codes, int first, int end,
                  std::uint32_t *labels)
{
    int x = first;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i itemBits = _mm_set1_epi32(0xffff);
    for (; x + 8 <= end; x += 8) {
        const auto load = [](const void *from) {
            return _mm_loadu_si128(static_cast<const __m128i *>(from));
        };
        const __m128i sum =
            _mm_add_epi16(_mm_add_epi16(load(vertical + x - 1), load(vertical + x + 1)),
                          _mm_slli_epi16(load(vertical + x), 1));
        const __m128i copper = _mm_cmpgt_epi16(sum, zero);
        const __m128i low = _mm_and_si128(_mm_and_si128(load(codes + x), itemBits),
                                          _mm_unpacklo_epi16(copper, copper));
        const __m128i high = _mm_and_si128(_mm_and_si128(load(codes + x + 4), itemBits),
                                           _mm_unpackhi_epi16(copper, copper));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(labels + x), low);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(labels + x + 4), high);
    }
#endif
    for (; x < end; ++x)
        labels[x] = vertical[x - 1] + 2 * vertical[x] + vertical[x + 1] > 0
                        ? ColourMatcher::itemOfCode(codes[x])
                        : 0;
}

} // namespace

LocalBackgroundLabeller::LocalBackgroundLabeller(const QImage &picture,
                                                 const ColourMatcher &matcher,
                                                 std::shared_ptr<BackgroundSamples> samples)
    : m_picture(picture), m_matcher(matcher),
      m_samples(samples ? std::move(samples)
                        : std::make_shared<BackgroundSamples>(picture, matcher)),
      m_width(picture.width()), m_sampleColumns((picture.width() + sampleStep - 1) / sampleStep),
      m_columnSums(std::size_t(m_sampleColumns)), m_runningSums(std::size_t(m_sampleColumns) + 1),
      m_driftDown(3 * std::size_t(m_width)), m_driftUp(3 * std::size_t(m_width)),
      m_columnDrifts(std::size_t(m_sampleColumns)), m_levelled(3 * std::size_t(m_width)),
      m_vertical(std::size_t(m_width))
{
    Q_ASSERT(matcher.hasBackground());
    // A window holds at most (2 reach + 1) sample columns of 2 windowRadius / sampleStep rows.
    // Dividends stay below 2^20 and divisors below 2^12, so 2^32 / divisor + 1 divides exactly.
    constexpr int mostSamples =
        (2 * (windowRadius / sampleStep) + 1) * (2 * windowRadius / sampleStep);
    m_halfReciprocals.resize(mostSamples + 1);
    for (int samples = 1; samples <= mostSamples; ++samples)
        m_halfReciprocals[std::size_t(samples)] =
            std::uint32_t((std::uint64_t(1) << 32) / std::uint64_t(2 * samples) + 1);
    Q_ASSERT(m_samples->sampleColumns() == m_sampleColumns &&
             m_samples->height() == picture.height());
    for (CodedRow &coded : m_rows) {
        coded.codes.resize(std::size_t(m_width));
        coded.margins.resize(std::size_t(m_width));
    }
}

void LocalBackgroundLabeller::labelRow(int row, std::uint32_t *labels)
{
    const int lastRow = m_picture.height() - 1;
    const CodedRow &above = codedRow(std::max(row - 1, 0));
    const CodedRow &middle = codedRow(row);
    const CodedRow &below = codedRow(std::min(row + 1, lastRow));
    std::int16_t *vertical = m_vertical.data();
    sumDown(above.margins.data(), middle.margins.data(), below.margins.data(), m_width, vertical);
    const std::uint32_t *codes = middle.codes.data();
    // The first and last columns count their own margin for the one beyond the edge.
    const auto decideAtEdge = [&](int x, int left, int right) {
        const bool copper = vertical[left] + 2 * vertical[x] + vertical[right] > 0;
        labels[x] = copper ? ColourMatcher::itemOfCode(codes[x]) : 0;
    };
    const int last = m_width - 1;
    decideAtEdge(0, 0, std::min(1, last));
    decideAcross(vertical, codes, 1, last, labels);
    if (last > 0)
        decideAtEdge(last, last - 1, last);
}

const LocalBackgroundLabeller::CodedRow &LocalBackgroundLabeller::codedRow(int row)
{
    CodedRow &coded = m_rows[std::size_t(row % 3)];
    if (coded.row == row)
        return coded;
    moveWindowTo(row);
    if (m_driftsStale)
        updateDrifts();
    const unsigned char *pixels = m_picture.constScanLine(row);
    if (m_driftingColumns > 0) {
        moveBytes(pixels, m_driftDown.data(), m_driftUp.data(), 3 * m_width, m_levelled.data());
        pixels = m_levelled.data();
    }
    m_matcher.codeRow(pixels, m_width, coded.codes.data(), coded.margins.data(), m_recentCodes);
    coded.row = row;
    return coded;
}

void LocalBackgroundLabeller::moveWindowTo(int row)
{
    if (row == m_windowRow)
        return;
    const int height = m_picture.height();
    const auto isSampleRow = [height](int y) {
        return y >= 0 && y < height && y % sampleStep == 0;
    };
    // An even number of rows: one sample row leaves as another enters, on the same step.
    if (m_windowRow >= 0 && row == m_windowRow + 1) {
        if (const int leaving = m_windowRow - windowRadius; isSampleRow(leaving))
            addSampleRow(leaving, -1);
        if (const int entering = m_windowRow + windowRadius; isSampleRow(entering))
            addSampleRow(entering, 1);
    } else {
        // Whole blocks within the window come summed; the rest sample row by sample row.
        std::fill(m_columnSums.begin(), m_columnSums.end(), Drift{});
        constexpr int blockRows = BackgroundSamples::blockRows;
        const int first = std::max(0, row - windowRadius);
        const int end = std::min(height, row + windowRadius);
        for (int y = (first + sampleStep - 1) / sampleStep * sampleStep; y < end;) {
            if (y % blockRows == 0 && std::min(y + blockRows, height) <= end) {
                m_samples->addBlock(y / blockRows, m_columnSums.data());
                y += blockRows;
            } else {
                addSampleRow(y, 1);
                y += sampleStep;
            }
        }
        m_driftsStale = true;
    }
    m_windowRow = row;
}

void LocalBackgroundLabeller::addSampleRow(int row, int sign)
{
    if (m_samples->addRow(row, sign, m_columnSums.data()))
        m_driftsStale = true;
}

void LocalBackgroundLabeller::updateDrifts()
{
    // Sums over the columns within the window's reach, from running sums along the row; each
    // pixel takes the drift of its nearest sample column.
    constexpr int reach = windowRadius / sampleStep;
    std::vector<Drift> &running = m_runningSums;
    static_assert(sizeof(Drift) == 4 * sizeof(std::int32_t));
#if defined(__SSE2__)
    const auto load = [](const Drift &sums) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(&sums));
    };
    __m128i sum = _mm_setzero_si128();
    for (int c = 0; c < m_sampleColumns; ++c) {
        sum = _mm_add_epi32(sum, load(m_columnSums[std::size_t(c)]));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(&running[std::size_t(c) + 1]), sum);
    }
#else
    for (int c = 0; c < m_sampleColumns; ++c) {
        const Drift &before = running[std::size_t(c)];
        const Drift &column = m_columnSums[std::size_t(c)];
        Drift &sum = running[std::size_t(c) + 1];
        sum.blue = before.blue + column.blue;
        sum.green = before.green + column.green;
        sum.red = before.red + column.red;
        sum.samples = before.samples + column.samples;
    }
#endif
    constexpr std::array<int, 3> still{};
    for (int c = 0; c < m_sampleColumns; ++c) {
        const Drift &end = running[std::size_t(std::min(c + reach + 1, m_sampleColumns))];
        const Drift &start = running[std::size_t(std::max(c - reach, 0))];
        std::array<int, 3> &spread = m_columnDrifts[std::size_t(c)];
#if defined(__SSE2__)
        // Most columns of a clean scan: no offset within reach, and none spread before.
        const __m128i sums = _mm_sub_epi32(load(end), load(start));
        const int zeroBytes = _mm_movemask_epi8(_mm_cmpeq_epi32(sums, _mm_setzero_si128()));
        if ((zeroBytes & 0x0fff) == 0x0fff && spread == still)
            continue;
#endif
        const int samples = std::max(end.samples - start.samples, samplesTrusted);
        Q_ASSERT(samples < int(m_halfReciprocals.size()));
        const std::uint64_t reciprocal = m_halfReciprocals[std::size_t(samples)];
        // The mean rounded to the nearest level, halves away from 0: (2 |sum| + samples) /
        // (2 samples), by the reciprocal, exact while the quotient is below 256.
        const auto mean = [samples, reciprocal](std::int32_t sum) {
            if (sum == 0)
                return 0; // the usual case on a clean scan
            const auto twice = std::uint32_t(2 * std::abs(sum) + samples);
            const int rounded =
                twice >= 512u * std::uint32_t(samples) ? 255 : int((twice * reciprocal) >> 32);
            return sum < 0 ? -rounded : rounded;
        };
        const std::array<int, 3> drift{mean(end.blue - start.blue), mean(end.green - start.green),
                                       mean(end.red - start.red)};
        // Compared one by one: a compare of the array as a whole reads the fresh stores back
        // wider than they were written, and waits for them.
        if (drift[0] == spread[0] && drift[1] == spread[1] && drift[2] == spread[2])
            continue;
        const auto drifting = [still](const std::array<int, 3> &d) { return d != still; };
        m_driftingColumns += int(drifting(drift)) - int(drifting(spread));
        spread = drift;
        // Each pixel takes the drift of its nearest sample column.
        const int firstPixel = c == 0 ? 0 : c * sampleStep - sampleStep / 2;
        const int endPixel =
            c == m_sampleColumns - 1 ? m_width : std::min(m_width, c * sampleStep + sampleStep / 2);
        for (int x = firstPixel; x < endPixel; ++x)
            for (int k = 0; k < 3; ++k) {
                m_driftDown[3 * std::size_t(x) + std::size_t(k)] =
                    uchar(std::max(drift[std::size_t(k)], 0));
                m_driftUp[3 * std::size_t(x) + std::size_t(k)] =
                    uchar(std::max(-drift[std::size_t(k)], 0));
            }
    }
    m_driftsStale = false;
}
