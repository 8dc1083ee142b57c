#pragma once

#include "colour/CieLab.h"
#include "colour/PickedColour.h"

#include <QList>
#include <cstdint>
#include <memory>
#include <vector>

// The one rule that decides which pixels are copper, for the conversion and for the window's
// preview alike: a pixel belongs to the first item of the colour list whose colour lies within
// that item's tolerance of the pixel's colour (CIE76 delta E, sRGB with the D65 white point);
// a tolerance of 0 takes exactly that colour. Safe to use from several threads at once.
class ColourMatcher
{
public:
    explicit ColourMatcher(QList<PickedColour> colours);
    ~ColourMatcher();
    ColourMatcher(const ColourMatcher &) = delete;
    ColourMatcher &operator=(const ColourMatcher &) = delete;

    const QList<PickedColour> &colours() const { return m_colours; }

    // 0 when the colour is not copper, else 1 + the index of the list item it belongs to.
    std::uint32_t label(TraceColour colour) const;
    // The labels of the `width` pixels of a row of blue-green-red bytes.
    void labelRow(const unsigned char *row, int width, std::uint32_t *labels) const;

    // Calls onRun(first, end, item) for every maximal run of pixels of one list item in the row,
    // left to right: columns [first, end). `labels` holds at least `width` values of scratch.
    template <class OnRun>
    void forEachRun(const unsigned char *row, int width, std::uint32_t *labels, OnRun &&onRun) const
    {
        labelRow(row, width, labels);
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

private:
    struct Item
    {
        TraceColour colour;
        Lab lab;
        double tolerance;
    };
    class LabelCache;

    std::uint32_t labelByRule(TraceColour colour) const;
    void labelRowExactly(const unsigned char *row, int width, std::uint32_t *labels) const;

    QList<PickedColour> m_colours;
    std::vector<Item> m_items;
    bool m_exactFew = false;             // few colours, all taken exactly: compared directly
    std::unique_ptr<LabelCache> m_cache; // otherwise the rule's answer for each colour met
};
