#pragma once

#include "colour/CieLab.h"
#include "colour/PickedColour.h"

#include <QList>
#include <cstdint>
#include <memory>
#include <vector>

// Calls onRun(first, end, label - 1) for every maximal run of one non-zero label, left to right:
// columns [first, end).
template <class OnRun> void forEachLabelRun(const std::uint32_t *labels, int width, OnRun &&onRun)
{
    for (int i = 0; i < width;) {
        const std::uint32_t label = labels[i];
        if (label == 0) {
            ++i;
            continue;
        }
        const int first = i;
        while (++i < width && labels[i] == label) {
        }
        onRun(first, i, label - 1);
    }
}

// The one rule that decides which pixels are copper, for the conversion and for the window's
// preview alike. Without background colours, a pixel belongs to the first item of the colour
// list whose colour lies within that item's tolerance of the pixel's colour (CIE76 delta E, sRGB
// with the D65 white point); a tolerance of 0 takes exactly that colour.
// With background colours, a colour is read as what it lies nearest in CIELAB: a pick, or a
// mixture of two picks (the segment between them, as a blurred edge between them shows) of a
// copper and a background colour, or of two background colours. Near a pick it takes the pick's
// side; near a copper-background mixture, the side of the end it lies nearer, so that a blurred
// edge divides half way; near a mixture of background colours (the silkscreen's edge on the
// mask) it is background. Two copper colours are not mixed: the mixture of tin and mask would
// read as one of tin and a track under the mask. It belongs to its nearest
// copper item, and may lie no farther from it than the item's tolerance, or when that is 0, than
// half as far again as the item lies from the nearest background colour: a colour unlike
// anything picked (a drill hole, a stain) is not copper.
// Safe to use from several threads at once.
class ColourMatcher
{
public:
    explicit ColourMatcher(QList<PickedColour> colours, QList<TraceColour> background = {});
    ~ColourMatcher();
    ColourMatcher(const ColourMatcher &) = delete;
    ColourMatcher &operator=(const ColourMatcher &) = delete;

    const QList<PickedColour> &colours() const { return m_colours; }
    const QList<TraceColour> &background() const { return m_background; }
    bool hasBackground() const { return !m_background.isEmpty(); }

    // With background colours, each colour's code: in the low 16 bits 1 + the index of its
    // nearest copper item, or 0 when it lies beyond that item's reach; in the next 8 the margin
    // (distance to the background side less distance to the copper side, in eighths of a delta
    // E, a signed byte held within +-marginLimit, positive only when the colour is copper); in
    // the top 8, 1 + the index of the background colour it is a clear sample of (on the
    // background side and within half the way to the nearest copper colour), else 0.
    static constexpr int marginShift = 16;
    static constexpr int sampleShift = 24;
    static constexpr int marginLimit = 80;
    static std::uint32_t itemOfCode(std::uint32_t code) { return code & 0xffff; }
    static int marginOfCode(std::uint32_t code) { return std::int8_t(code >> marginShift); }
    void codeRow(const unsigned char *row, int width, std::uint32_t *codes) const;

    // The codes of the colours one thread met last, kept in front of the table of every
    // colour's code: scan noise scatters a few thousand colours over a table far larger than
    // the processor's caches. One for each thread and matcher.
    class RecentCodes
    {
    public:
        RecentCodes();

    private:
        friend class ColourMatcher;
        static constexpr int setBits = 12;
        struct Set // the colour met last first; 0xffffffff: none
        {
            std::uint32_t colours[2] = {0xffffffff, 0xffffffff};
            std::uint32_t codes[2] = {0, 0};
        };
        Set &setOf(std::uint32_t colour)
        {
            return m_sets[std::size_t((colour * 0x9e3779b1u) >> (32 - setBits))];
        }
        bool holds(std::uint32_t colour)
        {
            const Set &set = setOf(colour);
            return set.colours[0] == colour || set.colours[1] == colour;
        }
        std::vector<Set> m_sets;
    };
    // The same codes, by way of the thread's recent codes, and their margins
    // (marginOfCode) on their own.
    void codeRow(const unsigned char *row, int width, std::uint32_t *codes, std::int8_t *margins,
                 RecentCodes &recent) const;

    // 0 when the colour is not copper, else 1 + the index of the list item it belongs to.
    std::uint32_t label(TraceColour colour) const;
    // The same label worked out by the rule alone, leaving the table of known answers untouched:
    // for a few colours of a new matcher, quicker than the table's first use of its pages.
    std::uint32_t labelByRuleAlone(TraceColour colour) const;
    // With background colours, the code (see codeRow) worked out by the rule alone.
    std::uint32_t codeByRuleAlone(TraceColour colour) const;
    // The labels of the `width` pixels of a row of blue-green-red bytes.
    void labelRow(const unsigned char *row, int width, std::uint32_t *labels) const;

    // Calls onRun(first, end, item) for every maximal run of pixels of one list item in the row,
    // left to right: columns [first, end). `labels` holds at least `width` values of scratch.
    template <class OnRun>
    void forEachRun(const unsigned char *row, int width, std::uint32_t *labels, OnRun &&onRun) const
    {
        labelRow(row, width, labels);
        forEachLabelRun(labels, width, std::forward<OnRun>(onRun));
    }

private:
    struct Item
    {
        TraceColour colour;
        Lab lab;
        double tolerance;
    };
    struct Mixture // the segment from one pick to another in CIELAB
    {
        Lab from; // a copper item's colour when the other end is background
        Lab step; // to the other pick
        double stepSquared;
        bool copperFrom;
    };
    class LabelCache;

    std::uint32_t labelByRule(TraceColour colour) const;
    std::uint32_t codeAgainstBackground(TraceColour colour) const;
    void labelRowExactly(const unsigned char *row, int width, std::uint32_t *labels) const;

    QList<PickedColour> m_colours;
    QList<TraceColour> m_background;
    std::vector<Item> m_items;
    std::vector<Lab> m_backgroundLabs;
    std::vector<double> m_sampleReach; // per background colour: half the way to copper
    std::vector<double> m_itemReach;   // per copper item: how far copper may lie from it
    std::vector<Mixture> m_mixtures;
    bool m_exactFew = false;             // few colours, all taken exactly: compared directly
    std::unique_ptr<LabelCache> m_cache; // otherwise the rule's answer for each colour met
};
