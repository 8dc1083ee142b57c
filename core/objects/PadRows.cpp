#include "objects/PadRows.h"

#include "objects/PadIndex.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace {

// Pads of one kind in a row: the same shape, their narrower sides within `share` (or a pixel)
// and their longer ones within `lengthShare`: noise on a scan eats into a pad's ends as much as
// into its sides, which the longer side feels less. Narrow rectangles and oblongs are one kind
// where the corners are too few to tell them apart.
bool sameKind(const Pad &a, const Pad &b, const RecognitionSettings &settings)
{
    auto close = [](double u, double v, double share) {
        return std::abs(u - v) <= std::max(1.0, share * v);
    };
    const bool narrow = std::min(a.width, a.height) < settings.cornersTellBelow &&
                        std::min(b.width, b.height) < settings.cornersTellBelow;
    const bool shapesAgree =
        a.shape == b.shape || (narrow && a.shape != PadShape::Round && b.shape != PadShape::Round);
    if (!shapesAgree || (a.width >= a.height) != (b.width >= b.height))
        return false;
    const bool wide = a.width >= a.height;
    const double aNarrow = wide ? a.height : a.width;
    const double bNarrow = wide ? b.height : b.width;
    const double aLong = wide ? a.width : a.height;
    const double bLong = wide ? b.width : b.height;
    return close(aNarrow, bNarrow, settings.rowSizeShare) &&
           close(aLong, bLong, std::max(settings.rowSizeShare, settings.rowLengthShare));
}

double medianOf(std::vector<double> values)
{
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Coordinates along and across a row lying along x (alongX) or y.
double alongOf(QPointF p, bool alongX)
{
    return alongX ? p.x() : p.y();
}
double acrossOf(QPointF p, bool alongX)
{
    return alongX ? p.y() : p.x();
}

class RowCompleter
{
public:
    RowCompleter(const DepthMap &depth, std::vector<Pad> &pads, const PadLimits &limits)
        : m_depth(depth), m_pads(pads), m_limits(limits), m_settings(limits.settings), m_index(2)
    {
        for (std::size_t k = 0; k < pads.size(); ++k)
            m_index.add(pads, k);
        m_gone.assign(pads.size(), false);
        m_inRow.assign(pads.size(), false);
        m_rowKindSize.assign(pads.size(), 0);
    }

    bool run()
    {
        for (const std::vector<std::size_t> &kind : kinds())
            for (const bool alongX : {true, false}) {
                m_kindSize = kind.size();
                for (std::vector<std::size_t> &line : lines(kind, alongX))
                    completeRow(line, alongX);
            }
        for (std::size_t k = 0; k < m_pads.size(); ++k)
            if (!m_gone[k] && needsRow(m_pads[k], m_limits) &&
                (!m_inRow[k] || !standsApart(m_pads[k]))) {
                m_gone[k] = true;
                m_changed = true;
            }
        if (!m_changed)
            return false;
        std::vector<Pad> kept;
        for (std::size_t k = 0; k < m_pads.size(); ++k)
            if (!m_gone[k])
                kept.push_back(m_pads[k]);
        m_pads = std::move(kept);
        return true;
    }

private:
    // Surface pads grouped by shape and size.
    std::vector<std::vector<std::size_t>> kinds() const
    {
        std::vector<std::size_t> surface;
        for (std::size_t k = 0; k < m_pads.size(); ++k)
            if (m_pads[k].drill == 0 && !m_pads[k].via && m_pads[k].angleDegrees == 0)
                surface.push_back(k);
        // By their narrower sides, which noise changes least.
        auto narrow = [&](std::size_t k) { return std::min(m_pads[k].width, m_pads[k].height); };
        std::sort(surface.begin(), surface.end(),
                  [&](std::size_t a, std::size_t b) { return narrow(a) < narrow(b); });
        // Each pad with the others of its kind, those within reach in the sorted order.
        auto forEachAlike = [&](std::size_t i, const auto &use) {
            const double size = narrow(surface[i]);
            const double reach = std::max(1.0, m_settings.rowSizeShare * size) + 1e-9;
            for (std::size_t j = i; j-- > 0 && narrow(surface[j]) >= size - reach;)
                if (sameKind(m_pads[surface[j]], m_pads[surface[i]], m_settings))
                    use(j);
            for (std::size_t j = i + 1; j < surface.size() && narrow(surface[j]) <= size + reach;
                 ++j)
                if (sameKind(m_pads[surface[j]], m_pads[surface[i]], m_settings))
                    use(j);
        };
        // A kind gathers round the pad most others are alike to: an outlier of its sizes (which
        // a scan's noise makes) would split the kind.
        std::vector<std::size_t> alike(surface.size(), 0);
        for (std::size_t i = 0; i < surface.size(); ++i)
            forEachAlike(i, [&](std::size_t) { ++alike[i]; });
        std::vector<std::size_t> seeds(surface.size());
        std::iota(seeds.begin(), seeds.end(), std::size_t(0));
        std::stable_sort(seeds.begin(), seeds.end(),
                         [&](std::size_t a, std::size_t b) { return alike[a] > alike[b]; });
        std::vector<std::vector<std::size_t>> groups;
        std::vector<bool> taken(surface.size(), false);
        for (const std::size_t i : seeds) {
            if (taken[i])
                continue;
            taken[i] = true;
            std::vector<std::size_t> group{surface[i]};
            forEachAlike(i, [&](std::size_t j) {
                if (!taken[j]) {
                    taken[j] = true;
                    group.push_back(surface[j]);
                }
            });
            if (group.size() >= 3)
                groups.push_back(std::move(group));
        }
        // The commonest kinds first, of those the shortest: a pad fitted together with its
        // track is longer than its siblings.
        auto length = [&](const std::vector<std::size_t> &group) {
            const Pad &pad = m_pads[group.front()];
            return std::max(pad.width, pad.height);
        };
        std::stable_sort(groups.begin(), groups.end(), [&](const auto &a, const auto &b) {
            return a.size() != b.size() ? a.size() > b.size() : length(a) < length(b);
        });
        return groups;
    }

    // Pads of a kind sharing their line across (to 1.5 pixels, or half the slack their lengths
    // across the line have as a kind), in order along it.
    std::vector<std::vector<std::size_t>> lines(std::vector<std::size_t> kind, bool alongX) const
    {
        std::sort(kind.begin(), kind.end(), [&](std::size_t a, std::size_t b) {
            return acrossOf(m_pads[a].centre, alongX) < acrossOf(m_pads[b].centre, alongX);
        });
        const Pad &model = m_pads[kind.front()];
        const double slack =
            std::max(1.5, m_settings.rowLengthShare / 2 * (alongX ? model.height : model.width));
        std::vector<std::vector<std::size_t>> result;
        for (std::size_t i = 0; i < kind.size();) {
            const double across = acrossOf(m_pads[kind[i]].centre, alongX);
            std::size_t j = i;
            while (j < kind.size() && acrossOf(m_pads[kind[j]].centre, alongX) <= across + slack)
                ++j;
            if (j - i >= 3) {
                std::vector<std::size_t> line(kind.begin() + std::ptrdiff_t(i),
                                              kind.begin() + std::ptrdiff_t(j));
                std::sort(line.begin(), line.end(), [&](std::size_t a, std::size_t b) {
                    return alongOf(m_pads[a].centre, alongX) < alongOf(m_pads[b].centre, alongX);
                });
                result.push_back(std::move(line));
            }
            i = j;
        }
        return result;
    }

    // Splits the line where its pads stop keeping to one pitch, and completes each stretch.
    void completeRow(const std::vector<std::size_t> &line, bool alongX)
    {
        const Pad &model = m_pads[line.front()];
        const double extent = alongX ? model.width : model.height;
        std::vector<double> gaps;
        for (std::size_t i = 0; i + 1 < line.size(); ++i)
            gaps.push_back(alongOf(m_pads[line[i + 1]].centre, alongX) -
                           alongOf(m_pads[line[i]].centre, alongX));
        // The pitch: the smallest gap clear of the pads that the others are whole multiples of,
        // all but a quarter of them; then the mean over those.
        std::vector<double> sorted = gaps;
        std::sort(sorted.begin(), sorted.end());
        double pitch = 0;
        for (std::size_t i = 0; i < sorted.size() && pitch == 0; ++i) {
            if (sorted[i] <= extent + 2)
                continue;
            double length = 0;
            double steps = 0;
            std::size_t whole = 0;
            for (const double gap : gaps)
                if (wholePitches(gap, sorted[i]) > 0) {
                    ++whole;
                    length += gap;
                    steps += wholePitches(gap, sorted[i]);
                }
            if (whole >= 2 && 4 * whole >= 3 * gaps.size())
                pitch = length / steps;
        }
        // A pad of the row's kind a step along from the first shows the step to be the pitch.
        auto shownBetween = [&](double step) {
            Pad between = model;
            between.centre += (alongX ? QPointF(step, 0) : QPointF(0, step));
            return padIsSolid(between, m_depth, m_settings) && clearBeside(between, alongX);
        };
        // No gap the others are multiples of (few pads found, none of them neighbours): a part
        // of the smallest that all gaps are multiples of, if the copper shows a pad there.
        for (int parts = 2; parts <= 4 && pitch == 0 && gaps.size() >= 2; ++parts) {
            const double step = sorted.front() / parts;
            if (step <= extent + 2)
                break;
            double steps = 0;
            for (const double gap : gaps)
                steps += wholePitches(gap, step);
            if (std::all_of(gaps.begin(), gaps.end(),
                            [&](double gap) { return wholePitches(gap, step) > 0; }) &&
                shownBetween(step))
                pitch = std::accumulate(gaps.begin(), gaps.end(), 0.0) / steps;
        }
        if (pitch == 0)
            return;
        // Pads found only every so many places (the rest merged with their tracks) give a
        // multiple of the pitch: a pad of the row's kind halfway, or a third of the way, to the
        // next shows the true one.
        const Pad &neighbour = m_pads[line[1]];
        for (int parts = 2; parts <= 4; ++parts) {
            const double step = pitch / parts;
            if (step <= extent + 2)
                break;
            if (std::abs(alongOf(neighbour.centre, alongX) - alongOf(model.centre, alongX) -
                         pitch) <= std::max(1.0, 0.04 * pitch) &&
                shownBetween(step)) {
                pitch = step;
                break;
            }
        }
        // Stretches of whole pitches, with the positions they skip.
        std::size_t begin = 0;
        for (std::size_t i = 0; i <= gaps.size(); ++i) {
            if (i < gaps.size() && wholePitches(gaps[i], pitch) > 0)
                continue;
            if (i > begin)
                completeStretch(
                    {line.begin() + std::ptrdiff_t(begin), line.begin() + std::ptrdiff_t(i) + 1},
                    pitch, alongX);
            begin = i + 1;
        }
    }

    void completeStretch(const std::vector<std::size_t> &stretch, double pitch, bool alongX)
    {
        // Positions along the row by least squares on their places in it; the size and the line
        // across the medians (a scan's noise pulls single pads' sides in or out).
        const double first = alongOf(m_pads[stretch.front()].centre, alongX);
        double n = 0, si = 0, sa = 0, sii = 0, sia = 0;
        std::vector<double> acrosses, widths, heights;
        int oblongs = 0;
        for (std::size_t k : stretch) {
            const Pad &pad = m_pads[k];
            const double place = std::round((alongOf(pad.centre, alongX) - first) / pitch);
            const double along = alongOf(pad.centre, alongX);
            n += 1;
            si += place;
            sa += along;
            sii += place * place;
            sia += place * along;
            acrosses.push_back(acrossOf(pad.centre, alongX));
            widths.push_back(pad.width);
            heights.push_back(pad.height);
            oblongs += pad.shape == PadShape::Oblong ? 1 : 0;
        }
        if (n < 3)
            return;
        const double det = n * sii - si * si;
        const double step = det > 0 ? (n * sia - si * sa) / det : pitch;
        const double start = (sa - step * si) / n;
        Pad model = m_pads[stretch.front()];
        model.width = medianOf(widths);
        model.height = medianOf(heights);
        if (model.shape != PadShape::Round)
            model.shape = 2 * oblongs > int(n) ? PadShape::Oblong : PadShape::Rect;
        const double across = medianOf(acrosses);
        auto at = [&](double place) {
            Pad pad = model;
            const double along = start + step * place;
            pad.centre = alongX ? QPointF(along, across) : QPointF(across, along);
            return pad;
        };
        const double last =
            std::round((alongOf(m_pads[stretch.back()].centre, alongX) - first) / pitch);
        std::vector<bool> held(std::size_t(last) + 1, false);
        for (std::size_t k : stretch) {
            const double place = std::round((alongOf(m_pads[k].centre, alongX) - first) / pitch);
            held[std::size_t(place)] = true;
            holdPlace(k, at(place));
        }
        for (std::size_t place = 0; place < held.size(); ++place)
            if (!held[place])
                tryPad(at(double(place)), alongX, 0);
        for (int beyond = 1; beyond <= m_settings.rowMaxBeyond; ++beyond)
            if (!tryPad(at(-beyond), alongX, 1))
                break;
        for (int beyond = 1; beyond <= m_settings.rowMaxBeyond; ++beyond)
            if (!tryPad(at(last + beyond), alongX, -1))
                break;
    }

    // Adds the pad if the copper shows it, in place of surface pads of other sizes fitted there.
    // `inward` is the side (+1 or -1 along the row) where its neighbours lie past its end, 0
    // for a place between pads.
    bool tryPad(const Pad &pad, bool alongX, int inward)
    {
        std::vector<std::size_t> replaced;
        const double hw = pad.width / 2;
        const double hh = pad.height / 2;
        for (const QPointF corner : {QPointF(0, 0), QPointF(-hw, -hh), QPointF(hw, -hh),
                                     QPointF(-hw, hh), QPointF(hw, hh)})
            for (std::size_t k : m_index.near(pad.centre + corner)) {
                if (m_gone[k] || std::find(replaced.begin(), replaced.end(), k) != replaced.end())
                    continue;
                const Pad &other = m_pads[k];
                if (!padContains(other, pad.centre + corner, 0) &&
                    !padContains(pad, other.centre, 0))
                    continue;
                // A drilled pad there, or one in a row of a kind as common, or one reaching in
                // from the side: the place is taken. A pad of the row's kind in line with it
                // joins the row, taking the row's size; another in line (a pad fitted to it and
                // its track) makes way.
                const bool inLine = std::abs(alongOf(other.centre - pad.centre, alongX)) <=
                                    (alongX ? pad.width : pad.height) / 2;
                if (other.drill > 0 || other.via || m_rowKindSize[k] >= m_kindSize || !inLine)
                    return false;
                if (sameKind(other, pad, m_settings)) {
                    holdPlace(k, pad);
                    return true;
                }
                replaced.push_back(k);
            }
        if (!padIsSolid(pad, m_depth, m_settings) || !clearBeside(pad, alongX, inward))
            return false;
        for (std::size_t k : replaced)
            m_gone[k] = true;
        m_pads.push_back(pad);
        m_gone.push_back(false);
        m_inRow.push_back(true);
        m_rowKindSize.push_back(SIZE_MAX); // added by a row: no other row takes its place
        m_index.add(m_pads, m_pads.size() - 1);
        m_changed = true;
        return true;
    }

    // The pad k takes the row's size, shape and place.
    void holdPlace(std::size_t k, const Pad &place)
    {
        if (m_pads[k] != place)
            m_changed = true;
        m_pads[k] = place;
        m_inRow[k] = true;
        m_rowKindSize[k] = std::max(m_rowKindSize[k], m_kindSize);
    }

    // Bare board just past the sides of the pad that face its neighbours in the row: both, or
    // only the `inward` one past the row's end (a track may leave an end pad's outer side).
    bool clearBeside(const Pad &pad, bool alongX, int inward = 0) const
    {
        const double half = (alongX ? pad.width : pad.height) / 2;
        const double across = (alongX ? pad.height : pad.width) / 2;
        int all = 0;
        int bare = 0;
        for (const double side : {-1.0, 1.0})
            for (const double off : {half + 1.5, half + 2.5})
                for (double t = -0.6 * across; t <= 0.6 * across && inward != -side; t += 1) {
                    const QPointF p = alongX ? pad.centre + QPointF(side * off, t)
                                             : pad.centre + QPointF(t, side * off);
                    ++all;
                    bare +=
                        m_depth.isCopper(int(std::floor(p.x())), int(std::floor(p.y()))) ? 0 : 1;
                }
        return all > 0 && bare >= m_settings.rowGapBare * all;
    }

    // Whether little copper crosses a ring just outside the pad: a pad's tracks cross it, the
    // strokes of a letter (rows of which look like rows of pads) cover much of it.
    bool standsApart(const Pad &pad) const
    {
        const double hw = pad.width / 2 + 2;
        const double hh = pad.height / 2 + 2;
        int all = 0;
        int copper = 0;
        auto sample = [&](QPointF p) {
            ++all;
            copper += m_depth.isCopper(int(std::floor(p.x())), int(std::floor(p.y()))) ? 1 : 0;
        };
        for (double t = -hw; t <= hw; t += 1) {
            sample(pad.centre + QPointF(t, -hh));
            sample(pad.centre + QPointF(t, hh));
        }
        for (double t = -hh; t <= hh; t += 1) {
            sample(pad.centre + QPointF(-hw, t));
            sample(pad.centre + QPointF(hw, t));
        }
        return copper <= m_settings.rowPadRing * all;
    }

    // How many pitches the gap spans, if a whole number the row may skip; 0 if not.
    int wholePitches(double gap, double pitch) const
    {
        const double steps = std::round(gap / pitch);
        return steps >= 1 && steps <= m_settings.rowMaxSkipped + 1 &&
                       std::abs(gap - pitch * steps) <= std::max(1.0, 0.04 * pitch) * steps
                   ? int(steps)
                   : 0;
    }

    const DepthMap &m_depth;
    std::vector<Pad> &m_pads;
    const PadLimits &m_limits;
    const RecognitionSettings &m_settings;
    PadIndex m_index;
    std::vector<bool> m_gone;
    std::vector<bool> m_inRow;
    std::vector<std::size_t> m_rowKindSize; // pads of the commonest kind whose row holds the pad
    std::size_t m_kindSize = 0;             // pads of the kind being completed
    bool m_changed = false;
};

} // namespace

bool completePadRows(const DepthMap &depth, std::vector<Pad> &pads, const PadLimits &limits)
{
    return RowCompleter(depth, pads, limits).run();
}
