#include "colour/ColourMatcher.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <sys/mman.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Up to this many exact colours are compared with each pixel; more go through the cache.
constexpr std::size_t exactCompareLimit = 8;
constexpr std::size_t colourCount = std::size_t(1) << 24;

TraceColour colourOfPixel(const unsigned char *pixel)
{
    return TraceColour(pixel[2] | pixel[1] << 8 | pixel[0] << 16);
}

// Every label from `first` to before `end` set to `value`.
void fillLabels(std::uint32_t *first, std::uint32_t *end, std::uint32_t value)
{
#if defined(__SSE2__)
    const __m128i values = _mm_set1_epi32(int(value));
    for (; end - first >= 4; first += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(first), values);
#endif
    for (; first < end; ++first)
        *first = value;
}

// Every byte from `first` to before `end` set to `value`.
void fillBytes(std::int8_t *first, std::int8_t *end, std::int8_t value)
{
#if defined(__SSE2__)
    const __m128i values = _mm_set1_epi8(value);
    for (; end - first >= 16; first += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(first), values);
#endif
    for (; first < end; ++first)
        *first = value;
}

// The label a code gives a colour on its own.
std::uint32_t labelOfCode(std::uint32_t code)
{
    return ColourMatcher::marginOfCode(code) > 0 ? ColourMatcher::itemOfCode(code) : 0;
}

// Farther than its reach, a colour counts this many times as far from the nearest background
// colour as the copper item it is nearest to.
constexpr double reachPerSeparation = 1.5;

// The distance from a colour to the segment from `from` to from + step, and how far along it
// (0 to 1) the nearest point lies.
std::pair<double, double> distanceToSegment(const Lab &lab, const Lab &from, const Lab &step,
                                            double stepSquared)
{
    const double dL = lab.L - from.L, da = lab.a - from.a, db = lab.b - from.b;
    const double along =
        std::clamp((dL * step.L + da * step.a + db * step.b) / stepSquared, 0.0, 1.0);
    const double eL = dL - along * step.L, ea = da - along * step.a, eb = db - along * step.b;
    return {std::sqrt(eL * eL + ea * ea + eb * eb), along};
}

} // namespace

// The label of every colour met so far, filled as colours turn up: 0 not yet known, else
// label + 1. The table spans every 24-bit colour but costs memory only for the pages that
// colours of the picture fall into. Threads that meet a new colour at once both work out the
// same answer, so relaxed atomics suffice.
class ColourMatcher::LabelCache
{
public:
    // Codes (see ColourMatcher::codeRow) of few items and background colours fit in 16 bits:
    // packed, the table takes half the memory, and half the pages to clear.
    static constexpr std::size_t packedItems = 15, packedBackground = 14;
    static std::uint32_t packCode(std::uint32_t code)
    {
        return (code & 0xf) | (code >> sampleShift) << 4 | (code >> marginShift & 0xff) << 8;
    }
    static std::uint32_t unpackCode(std::uint32_t packed)
    {
        return (packed & 0xf) | (packed >> 8) << marginShift | (packed >> 4 & 0xf) << sampleShift;
    }

    LabelCache(bool wide, bool packedCodes)
        : m_wide(wide), m_packed(packedCodes),
          m_bytes(colourCount *
                  (m_wide && !m_packed ? sizeof(std::uint32_t) : sizeof(std::uint16_t)))
    {
        // Fresh anonymous memory reads as zero. Scattered colours (scan noise) touch pages all
        // over the table: 2 MiB pages make that a few faults instead of thousands, and keep the
        // lookups within the TLB.
        m_table =
            mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m_table == MAP_FAILED)
            throw std::bad_alloc();
        madvise(m_table, m_bytes, MADV_HUGEPAGE);
    }
    ~LabelCache() { munmap(m_table, m_bytes); }

    template <class Compute> std::uint32_t label(TraceColour colour, Compute &&compute)
    {
        if (m_packed)
            return lookUp<std::uint16_t, true>(static_cast<std::uint16_t *>(m_table), colour,
                                               compute);
        return m_wide ? lookUp<std::uint32_t, false>(static_cast<std::uint32_t *>(m_table), colour,
                                                     compute)
                      : lookUp<std::uint16_t, false>(static_cast<std::uint16_t *>(m_table), colour,
                                                     compute);
    }

    // With `margins`, each answer's margin byte (a code's) goes there too.
    template <class Compute>
    void labelRow(const unsigned char *row, int width, std::uint32_t *labels, Compute &&compute,
                  RecentCodes *recent = nullptr, std::int8_t *margins = nullptr)
    {
        if (m_packed)
            labelRowIn<std::uint16_t, true>(static_cast<std::uint16_t *>(m_table), row, width,
                                            labels, compute, recent, margins);
        else if (m_wide)
            labelRowIn<std::uint32_t, false>(static_cast<std::uint32_t *>(m_table), row, width,
                                             labels, compute, recent, margins);
        else
            labelRowIn<std::uint16_t, false>(static_cast<std::uint16_t *>(m_table), row, width,
                                             labels, compute, recent, margins);
    }

private:
    template <class Entry, bool packed, class Compute>
    static std::uint32_t lookUp(Entry *table, TraceColour colour, Compute &compute)
    {
        std::atomic_ref<Entry> entry(table[std::uint32_t(colour)]);
        Entry known = entry.load(std::memory_order_relaxed);
        if (known == 0) {
            const std::uint32_t answer = compute(colour);
            known = Entry((packed ? packCode(answer) : answer) + 1);
            entry.store(known, std::memory_order_relaxed);
        }
        return packed ? unpackCode(std::uint32_t(known) - 1) : std::uint32_t(known) - 1;
    }

    // The answer for a colour by way of the recent ones: the one asked last moves to the front
    // of its set, and a colour new to the set takes the place of the one asked longer ago.
    template <class Entry, bool packed, class Compute>
    static std::uint32_t lookUpRecent(Entry *table, std::uint32_t colour, Compute &compute,
                                      RecentCodes &recent)
    {
        RecentCodes::Set &set = recent.setOf(colour);
        if (set.colours[0] == colour)
            return set.codes[0];
        std::uint32_t code;
        if (set.colours[1] == colour)
            code = set.codes[1];
        else
            code = lookUp<Entry, packed>(table, TraceColour(colour), compute);
        set.colours[1] = set.colours[0];
        set.codes[1] = set.codes[0];
        set.colours[0] = colour;
        set.codes[0] = code;
        return code;
    }

    template <class Entry, bool packed, class Compute>
    static void labelRowIn(Entry *table, const unsigned char *row, int width, std::uint32_t *labels,
                           Compute &compute, RecentCodes *recent, std::int8_t *margins)
    {
        // Neighbours often share a colour: only the pixels whose colour differs from the one
        // before them are looked up, and the last two answers are kept at hand (along a row,
        // colours often come back: a track on the board). The table is far larger than the
        // caches, so each chunk of the row is searched for those pixels first and their entries
        // fetched, while the chunk before is answered: scattered colours wait for memory
        // together instead of one after another.
        constexpr int chunk = 512;
        int changes[2][chunk + 1]; // the chunk's end after the last
        std::uint32_t last = 0xffffffff;
        std::uint32_t lastLabel = 0;
        std::uint32_t before = 0xffffffff;
        std::uint32_t beforeLabel = 0;
        for (int n = 0;; ++n) {
            const int first = n * chunk;
            if (first < width) {
                const int end = std::min(first + chunk, width);
                const int count = findChanges(table, row, first, end, changes[n & 1], recent);
                changes[n & 1][count] = end;
            }
            if (n > 0) {
                for (const int *start = changes[(n - 1) & 1]; start[0] < std::min(first, width);
                     ++start) {
                    const auto colour = std::uint32_t(colourOfPixel(row + 3 * start[0]));
                    if (colour != last) {
                        std::swap(last, before);
                        std::swap(lastLabel, beforeLabel);
                        if (colour != last) {
                            last = colour;
                            lastLabel =
                                recent
                                    ? lookUpRecent<Entry, packed>(table, colour, compute, *recent)
                                    : lookUp<Entry, packed>(table, TraceColour(colour), compute);
                        }
                    }
                    fillLabels(labels + start[0], labels + start[1], lastLabel);
                    if (margins)
                        fillBytes(margins + start[0], margins + start[1],
                                  std::int8_t(marginOfCode(lastLabel)));
                }
            }
            if (first >= width)
                break;
        }
    }

    // The pixels of [first, end) whose colour differs from the pixel before them (the first
    // always), in order; the table entries of those not among the recent colours are fetched
    // meanwhile. Returns how many.
    template <class Entry>
    static int findChanges(const Entry *table, const unsigned char *row, int first, int end,
                           int *starts, RecentCodes *recent)
    {
        int count = 0;
        const auto found = [&](int i) {
            starts[count++] = i;
            const auto colour = std::uint32_t(colourOfPixel(row + 3 * i));
            if (!recent)
                __builtin_prefetch(table + colour);
        };
        found(first);
        int i = first + 1;
#if defined(__SSE2__)
        constexpr std::uint64_t pixelBits = 0x249249249249ull; // bit 3p for pixel p
        for (; i + 16 <= end; i += 16) {
            const auto equalBits = [row, i](int offset) {
                const auto *here = reinterpret_cast<const __m128i *>(row + 3 * i + offset);
                const auto *before = reinterpret_cast<const __m128i *>(row + 3 * i + offset - 3);
                return std::uint64_t(std::uint16_t(_mm_movemask_epi8(
                    _mm_cmpeq_epi8(_mm_loadu_si128(here), _mm_loadu_si128(before)))));
            };
            const std::uint64_t equal = equalBits(0) | equalBits(16) << 16 | equalBits(32) << 32;
            for (std::uint64_t differing = ~(equal & (equal >> 1) & (equal >> 2)) & pixelBits;
                 differing != 0; differing &= differing - 1)
                found(i + __builtin_ctzll(differing) / 3);
        }
#endif
        for (; i < end; ++i)
            if (std::memcmp(row + 3 * i, row + 3 * i - 3, 3) != 0)
                found(i);
        return count;
    }

    bool m_wide;
    bool m_packed;
    std::size_t m_bytes;
    void *m_table = nullptr;
};

ColourMatcher::ColourMatcher(QList<PickedColour> colours, QList<TraceColour> background)
    : m_colours(std::move(colours)), m_background(std::move(background))
{
    m_items.reserve(std::size_t(m_colours.size()));
    bool allExact = true;
    for (const PickedColour &picked : std::as_const(m_colours)) {
        m_items.push_back({picked.colour, labOf(picked.colour), picked.tolerance});
        allExact = allExact && picked.tolerance == 0;
    }
    const auto addMixture = [this](const Lab &from, const Lab &to, bool copperFrom) {
        const Lab step{to.L - from.L, to.a - from.a, to.b - from.b};
        const double squared = step.L * step.L + step.a * step.a + step.b * step.b;
        if (squared > 0)
            m_mixtures.push_back({from, step, squared, copperFrom});
    };
    if (hasBackground()) {
        std::vector<Lab> copperLabs;
        for (const Item &item : m_items)
            copperLabs.push_back(item.lab);
        for (const Item &item : m_items) {
            double nearestBackground = std::numeric_limits<double>::infinity();
            for (const TraceColour colour : std::as_const(m_background))
                nearestBackground = std::min(nearestBackground, deltaE76(item.lab, labOf(colour)));
            m_itemReach.push_back(item.tolerance > 0 ? item.tolerance
                                                     : reachPerSeparation * nearestBackground);
        }
        for (const TraceColour colour : std::as_const(m_background)) {
            const Lab lab = labOf(colour);
            double nearestCopper = std::numeric_limits<double>::infinity();
            for (const Lab &copper : copperLabs)
                nearestCopper = std::min(nearestCopper, deltaE76(lab, copper));
            m_backgroundLabs.push_back(lab);
            m_sampleReach.push_back(nearestCopper / 2);
        }
        for (const Lab &copper : copperLabs)
            for (const Lab &background : m_backgroundLabs)
                addMixture(copper, background, true);
        for (std::size_t i = 0; i < m_backgroundLabs.size(); ++i)
            for (std::size_t j = i + 1; j < m_backgroundLabs.size(); ++j)
                addMixture(m_backgroundLabs[i], m_backgroundLabs[j], false);
        m_cache = std::make_unique<LabelCache>(true, m_items.size() <= LabelCache::packedItems &&
                                                         std::size_t(m_background.size()) <=
                                                             LabelCache::packedBackground);
        return;
    }
    m_exactFew = allExact && m_items.size() <= exactCompareLimit;
    if (!m_exactFew)
        m_cache = std::make_unique<LabelCache>(m_items.size() + 1 > 0xfffe, false);
}

ColourMatcher::~ColourMatcher() = default;

std::uint32_t ColourMatcher::labelByRule(TraceColour colour) const
{
    std::optional<Lab> lab; // worked out only when a tolerance needs it
    for (std::size_t k = 0; k < m_items.size(); ++k) {
        const Item &item = m_items[k];
        if (item.colour == colour)
            return std::uint32_t(k + 1);
        if (item.tolerance == 0)
            continue;
        if (!lab)
            lab = labOf(colour);
        if (deltaE76(*lab, item.lab) <= item.tolerance)
            return std::uint32_t(k + 1);
    }
    return 0;
}

std::uint32_t ColourMatcher::codeAgainstBackground(TraceColour colour) const
{
    constexpr double far = std::numeric_limits<double>::infinity();
    const Lab lab = labOf(colour);
    std::size_t nearestItem = 0;
    double itemDistance = far;
    for (std::size_t k = 0; k < m_items.size(); ++k)
        if (const double d = deltaE76(lab, m_items[k].lab); d < itemDistance) {
            itemDistance = d;
            nearestItem = k;
        }
    std::size_t nearestBackground = 0;
    double backgroundDistance = far;
    for (std::size_t k = 0; k < m_backgroundLabs.size(); ++k)
        if (const double d = deltaE76(lab, m_backgroundLabs[k]); d < backgroundDistance) {
            backgroundDistance = d;
            nearestBackground = k;
        }
    // What the colour lies nearest decides, and how clearly (in delta E).
    double nearest = std::min(itemDistance, backgroundDistance);
    bool copper = itemDistance < backgroundDistance;
    double clearly = std::abs(backgroundDistance - itemDistance);
    for (const Mixture &mixture : m_mixtures) {
        const auto [distance, along] =
            distanceToSegment(lab, mixture.from, mixture.step, mixture.stepSquared);
        if (distance >= nearest)
            continue;
        nearest = distance;
        copper = mixture.copperFrom && along < 0.5;
        clearly = mixture.copperFrom ? std::abs(0.5 - along) * std::sqrt(mixture.stepSquared)
                                     : itemDistance - distance;
    }
    const bool withinReach = itemDistance <= m_itemReach[nearestItem];
    // The sign of the margin is the decision itself; its size is kept small, so that smoothing
    // over neighbours weighs a pixel deep in one side no more than one near the divide.
    int margin = -marginLimit;
    if (withinReach) {
        const int eighths = int(std::lround(std::min(8 * std::abs(clearly), double(marginLimit))));
        margin = copper ? std::max(1, eighths) : -eighths;
    }
    std::uint32_t code = (withinReach ? std::uint32_t(nearestItem + 1) : 0) |
                         std::uint32_t(std::uint8_t(std::int8_t(margin))) << marginShift;
    if (margin <= 0 && nearestBackground < 0xfe &&
        backgroundDistance <= m_sampleReach[nearestBackground])
        code |= std::uint32_t(nearestBackground + 1) << sampleShift;
    return code;
}

std::uint32_t ColourMatcher::label(TraceColour colour) const
{
    if (std::uint32_t(colour) >> 24 != 0)
        return 0; // not a colour a picture holds
    if (m_exactFew)
        return labelByRule(colour);
    if (hasBackground())
        return labelOfCode(
            m_cache->label(colour, [this](TraceColour c) { return codeAgainstBackground(c); }));
    return m_cache->label(colour, [this](TraceColour c) { return labelByRule(c); });
}

std::uint32_t ColourMatcher::labelByRuleAlone(TraceColour colour) const
{
    if (std::uint32_t(colour) >> 24 != 0)
        return 0;
    return hasBackground() ? labelOfCode(codeAgainstBackground(colour)) : labelByRule(colour);
}

std::uint32_t ColourMatcher::codeByRuleAlone(TraceColour colour) const
{
    Q_ASSERT(hasBackground());
    return codeAgainstBackground(colour);
}

void ColourMatcher::labelRow(const unsigned char *row, int width, std::uint32_t *labels) const
{
    if (m_exactFew) {
        labelRowExactly(row, width, labels);
    } else if (hasBackground()) {
        codeRow(row, width, labels);
        for (int i = 0; i < width; ++i)
            labels[i] = labelOfCode(labels[i]);
    } else {
        m_cache->labelRow(row, width, labels, [this](TraceColour c) { return labelByRule(c); });
    }
}

void ColourMatcher::codeRow(const unsigned char *row, int width, std::uint32_t *codes) const
{
    Q_ASSERT(hasBackground());
    m_cache->labelRow(row, width, codes,
                      [this](TraceColour c) { return codeAgainstBackground(c); });
}

void ColourMatcher::codeRow(const unsigned char *row, int width, std::uint32_t *codes,
                            std::int8_t *margins, RecentCodes &recent) const
{
    Q_ASSERT(hasBackground());
    m_cache->labelRow(
        row, width, codes, [this](TraceColour c) { return codeAgainstBackground(c); }, &recent,
        margins);
}

ColourMatcher::RecentCodes::RecentCodes() : m_sets(std::size_t(1) << setBits) {}

void ColourMatcher::labelRowExactly(const unsigned char *row, int width,
                                    std::uint32_t *labels) const
{
    std::fill(labels, labels + width, 0u);
    // Later items first, so that an earlier item wins a colour listed twice.
    for (std::size_t k = m_items.size(); k-- > 0;) {
        const TraceColour colour = m_items[k].colour;
        if (std::uint32_t(colour) >> 24 != 0)
            continue;
        const auto red = static_cast<unsigned char>(redOf(colour));
        const auto green = static_cast<unsigned char>(greenOf(colour));
        const auto blue = static_cast<unsigned char>(blueOf(colour));
        const auto label = std::uint32_t(k + 1);
        int i = 0;
#if defined(__SSE2__)
        // Sixteen pixels are 48 bytes: three vectors, each compared with the colour in its phase.
        const auto r = char(red), g = char(green), b = char(blue);
        const __m128i phase0 = _mm_setr_epi8(b, g, r, b, g, r, b, g, r, b, g, r, b, g, r, b);
        const __m128i phase1 = _mm_setr_epi8(g, r, b, g, r, b, g, r, b, g, r, b, g, r, b, g);
        const __m128i phase2 = _mm_setr_epi8(r, b, g, r, b, g, r, b, g, r, b, g, r, b, g, r);
        constexpr std::uint64_t pixelBits = 0x249249249249ull; // bit 3p for pixel p
        for (; i + 16 <= width; i += 16) {
            const auto *block = reinterpret_cast<const __m128i *>(row + 3 * i);
            const auto equalBits = [](__m128i bytes, __m128i phase) {
                return std::uint64_t(
                    std::uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, phase))));
            };
            const std::uint64_t equal = equalBits(_mm_loadu_si128(block), phase0) |
                                        equalBits(_mm_loadu_si128(block + 1), phase1) << 16 |
                                        equalBits(_mm_loadu_si128(block + 2), phase2) << 32;
            std::uint64_t matching = equal & (equal >> 1) & (equal >> 2) & pixelBits;
            while (matching != 0) {
                labels[i + __builtin_ctzll(matching) / 3] = label;
                matching &= matching - 1;
            }
        }
#endif
        for (; i < width; ++i) {
            const unsigned char *pixel = row + 3 * i;
            if (pixel[0] == blue && pixel[1] == green && pixel[2] == red)
                labels[i] = label;
        }
    }
}
