#include "objects/PadGroups.h"

#include "objects/PadIndex.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

bool close(double u, double v, double share)
{
    return std::abs(u - v) <= std::max(1.0, share * std::max(u, v));
}

bool sameSize(const Pad &a, const Pad &b, double share)
{
    return close(a.width, b.width, share) && close(a.height, b.height, share) &&
           (a.drill > 0) == (b.drill > 0) && (a.drill == 0 || close(a.drill, b.drill, share));
}

bool alike(const Pad &a, const Pad &b, double share)
{
    return a.shape == b.shape && sameSize(a, b, share);
}

double along(QPointF p, bool alongX)
{
    return alongX ? p.x() : p.y();
}

double across(QPointF p, bool alongX)
{
    return alongX ? p.y() : p.x();
}

struct Row
{
    std::vector<std::size_t> pads; // along the row, from its low end
    std::vector<int> positions;    // each pad's place in the row, 0 at the low end
    bool alongX = true;
    double pitch = 0;
    bool firstAtHighEnd = false; // the marked first pin lies at the high end
    bool marked = false;         // a first pin of another shape
};

class Grouper
{
public:
    Grouper(std::vector<Pad> &pads, const RecognitionSettings &settings)
        : m_pads(pads), m_share(settings.rowSizeShare),
          m_widestGap(settings.pixels(settings.partPadGapMils)), m_taken(pads.size(), false)
    {
    }

    void run()
    {
        std::vector<Row> rows = findRows();
        // Longest rows first: a pad of a grid goes to its longer row.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row &a, const Row &b) { return a.pads.size() > b.pads.size(); });
        std::vector<Row> kept;
        for (Row &row : rows) {
            if (std::any_of(row.pads.begin(), row.pads.end(),
                            [&](std::size_t k) { return m_taken[k]; }))
                continue;
            markFirstPin(row);
            for (std::size_t k : row.pads)
                m_taken[k] = true;
            kept.push_back(std::move(row));
        }
        std::vector<bool> paired(kept.size(), false);
        std::vector<std::pair<std::size_t, std::size_t>> pairs;
        int part = 0;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (paired[i])
                continue;
            std::optional<std::size_t> twin;
            for (std::size_t j = i + 1; j < kept.size() && !twin; ++j)
                if (!paired[j] && twins(kept[i], kept[j]))
                    twin = j;
            if (!twin) {
                numberRow(kept[i], ++part);
                continue;
            }
            paired[*twin] = true;
            pairs.emplace_back(i, *twin);
        }
        // A pair along x and a pair along y round one middle are the four sides of one part.
        std::vector<bool> inRing(pairs.size(), false);
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            if (inRing[i])
                continue;
            ++part;
            for (std::size_t j = i + 1; j < pairs.size() && !inRing[i]; ++j)
                if (!inRing[j] && ring(kept, pairs[i], pairs[j])) {
                    inRing[i] = inRing[j] = true;
                    numberRing(kept, pairs[i], pairs[j], part);
                }
            if (!inRing[i])
                numberPair(kept[pairs[i].first], kept[pairs[i].second], part);
        }
    }

private:
    // Maximal runs of alike pads in line at one pitch, along x and along y.
    std::vector<Row> findRows() const
    {
        std::vector<Row> rows;
        std::vector<std::size_t> order;
        for (std::size_t k = 0; k < m_pads.size(); ++k)
            if (!m_pads[k].via && std::fmod(m_pads[k].angleDegrees, 90) == 0)
                order.push_back(k);
        for (const bool alongX : {true, false}) {
            std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                return along(m_pads[a].centre, alongX) < along(m_pads[b].centre, alongX);
            });
            std::vector<bool> used(m_pads.size(), false);
            for (std::size_t i = 0; i < order.size(); ++i) {
                const std::size_t first = order[i];
                if (used[first])
                    continue;
                Row row;
                row.alongX = alongX;
                row.pads.push_back(first);
                row.positions.push_back(0);
                for (std::size_t j = i + 1; j < order.size(); ++j) {
                    const std::size_t k = order[j];
                    const Pad &last = m_pads[row.pads.back()];
                    const Pad &pad = m_pads[k];
                    const double step = along(pad.centre, alongX) - along(last.centre, alongX);
                    if (row.pitch > 0 && step > row.pitch * (maxSkipped + 1.5))
                        break;
                    if (std::abs(across(pad.centre, alongX) - across(last.centre, alongX)) >
                        std::max(1.5, 0.1 * std::min(pad.width, pad.height)))
                        continue;
                    // Another pad in line ends the row.
                    if (used[k] || !alike(pad, m_pads[first], m_share))
                        break;
                    int places = 1;
                    if (row.pitch == 0) {
                        if (!plausiblePitch(pad, step, alongX))
                            break;
                        row.pitch = step;
                    } else {
                        // A pad or two the recognition missed leave their places.
                        places = int(std::lround(step / row.pitch));
                        if (places < 1 || places > maxSkipped + 1 ||
                            !close(step, places * row.pitch, 0.05))
                            break;
                    }
                    row.positions.push_back(row.positions.back() + places);
                    row.pads.push_back(k);
                }
                if (row.pads.size() < 2)
                    continue;
                for (std::size_t k : row.pads)
                    used[k] = true;
                rows.push_back(std::move(row));
            }
        }
        return rows;
    }

    bool plausiblePitch(const Pad &pad, double step, bool alongX) const
    {
        const double size = alongX ? pad.width : pad.height;
        return step > size && step - size <= std::max(2 * size, m_widestGap);
    }

    // A pad of the same size and drill but another shape one pitch past either end.
    void markFirstPin(Row &row)
    {
        const Pad &sample = m_pads[row.pads.front()];
        for (const bool high : {false, true}) {
            const Pad &end = m_pads[high ? row.pads.back() : row.pads.front()];
            const QPointF step = row.alongX ? QPointF(row.pitch, 0) : QPointF(0, row.pitch);
            const QPointF beyond = end.centre + (high ? step : -step);
            for (std::size_t k = 0; k < m_pads.size(); ++k) {
                const Pad &pad = m_pads[k];
                if (m_taken[k] || pad.via || pad.shape == sample.shape ||
                    !sameSize(pad, sample, m_share) ||
                    std::hypot(pad.centre.x() - beyond.x(), pad.centre.y() - beyond.y()) >
                        std::max(2.0, 0.1 * row.pitch))
                    continue;
                if (high) {
                    row.pads.push_back(k);
                    row.positions.push_back(row.positions.back() + 1);
                } else {
                    row.pads.insert(row.pads.begin(), k);
                    for (int &slot : row.positions)
                        ++slot;
                    row.positions.insert(row.positions.begin(), 0);
                }
                row.firstAtHighEnd = high;
                row.marked = true;
                return;
            }
        }
    }

    static int places(const Row &row) { return row.positions.back() + 1; }

    // Two rows of three or more places of one kind and pitch, ends level, facing each other no
    // farther apart than twice their length (or eight pitches).
    bool twins(const Row &a, const Row &b) const
    {
        if (a.alongX != b.alongX || places(a) != places(b) || places(a) < 3 ||
            !close(a.pitch, b.pitch, 0.05) ||
            !sameSize(m_pads[a.pads.back()], m_pads[b.pads.back()], m_share))
            return false;
        const QPointF a0 = m_pads[a.pads.front()].centre;
        const QPointF b0 = m_pads[b.pads.front()].centre;
        const double gap = std::abs(across(a0, a.alongX) - across(b0, a.alongX));
        const double span = a.pitch * double(places(a) - 1);
        return std::abs(along(a0, a.alongX) - along(b0, a.alongX)) <=
                   std::max(2.0, 0.1 * a.pitch) &&
               gap > 0 && gap <= std::max(2 * span, 8 * a.pitch) + 1;
    }

    QPointF middleOf(const Row &row) const
    {
        return (m_pads[row.pads.front()].centre + m_pads[row.pads.back()].centre) / 2;
    }

    // Two pairs of rows, one along x and one along y, of one pitch and of pads alike but turned a
    // quarter, whose middles meet: a QFP's four sides.
    bool ring(const std::vector<Row> &rows, std::pair<std::size_t, std::size_t> p,
              std::pair<std::size_t, std::size_t> q) const
    {
        const Row &a = rows[p.first];
        const Row &b = rows[q.first];
        if (a.alongX == b.alongX || a.marked || b.marked || rows[p.second].marked ||
            rows[q.second].marked || !close(a.pitch, b.pitch, 0.05))
            return false;
        Pad turned = m_pads[b.pads.front()];
        std::swap(turned.width, turned.height);
        if (!alike(m_pads[a.pads.front()], turned, m_share))
            return false;
        const QPointF pm = (middleOf(a) + middleOf(rows[p.second])) / 2;
        const QPointF qm = (middleOf(b) + middleOf(rows[q.second])) / 2;
        return std::hypot(pm.x() - qm.x(), pm.y() - qm.y()) <= std::max(2.0, a.pitch / 2);
    }

    // Counter-clockwise as seen on the picture from the top of the left side: down the left side,
    // right along the bottom, up the right side, left along the top. Places count.
    void numberRing(const std::vector<Row> &rows, std::pair<std::size_t, std::size_t> p,
                    std::pair<std::size_t, std::size_t> q, int part)
    {
        const bool pAlongX = rows[p.first].alongX;
        const auto &across = pAlongX ? q : p; // the columns
        const auto &level = pAlongX ? p : q;  // the rows
        auto lowFirst = [&](const std::pair<std::size_t, std::size_t> &pair, bool alongX) {
            const Row &u = rows[pair.first];
            const Row &v = rows[pair.second];
            const bool uLow = ::across(middleOf(u), alongX) < ::across(middleOf(v), alongX);
            return uLow ? std::pair<const Row *, const Row *>{&u, &v}
                        : std::pair<const Row *, const Row *>{&v, &u};
        };
        const auto [left, right] = lowFirst(across, false);
        const auto [top, bottom] = lowFirst(level, true);
        int before = 0;
        const std::pair<const Row *, bool> sides[] = {
            {left, true}, {bottom, true}, {right, false}, {top, false}};
        for (const auto &[row, ascending] : sides) {
            const int n = places(*row);
            for (std::size_t i = 0; i < row->pads.size(); ++i) {
                Pad &pad = m_pads[row->pads[i]];
                pad.footprint = part;
                pad.number =
                    before + (ascending ? row->positions[i] : n - 1 - row->positions[i]) + 1;
            }
            before += n;
        }
    }

    // Numbers by place, from the marked end or the low one.
    void numberRow(const Row &row, int part)
    {
        for (std::size_t i = 0; i < row.pads.size(); ++i) {
            Pad &pad = m_pads[row.pads[i]];
            pad.footprint = part;
            pad.number =
                (row.firstAtHighEnd ? places(row) - 1 - row.positions[i] : row.positions[i]) + 1;
        }
    }

    // Counter-clockwise as seen on the picture (y down): down the left row and up the right one,
    // or right along the lower row and left along the upper one; from the marked first pin when
    // there is one, else from the top of the left row or the left of the lower one. Places
    // count, found or not.
    void numberPair(const Row &a, const Row &b, int part)
    {
        const bool alongX = a.alongX;
        const bool aLow = across(m_pads[a.pads.front()].centre, alongX) <
                          across(m_pads[b.pads.front()].centre, alongX);
        const Row &low = aLow ? a : b;  // left column, or upper row
        const Row &high = aLow ? b : a; // right column, or lower row
        // The round as (row, place from its low end, ascending), starting row first.
        const Row *first = alongX ? &high : &low;
        const Row *second = alongX ? &low : &high;
        bool firstAscending = true;
        if (const Row *marked = a.marked ? &a : b.marked ? &b : nullptr) {
            // The round starts at a corner where it runs along the marked pin's row.
            const bool markedAtHigh = marked->firstAtHighEnd;
            if (marked == first) {
                firstAscending = !markedAtHigh;
            } else {
                std::swap(first, second);
                firstAscending = !markedAtHigh;
            }
        }
        const int n = places(a);
        auto number = [&](const Row &row, int slot) {
            const bool ascending = &row == first ? firstAscending : !firstAscending;
            const int index = ascending ? slot : n - 1 - slot;
            return (&row == first ? 0 : n) + index + 1;
        };
        for (const Row *row : {first, second})
            for (std::size_t i = 0; i < row->pads.size(); ++i) {
                m_pads[row->pads[i]].footprint = part;
                m_pads[row->pads[i]].number = number(*row, row->positions[i]);
            }
    }

    std::vector<Pad> &m_pads;
    double m_share;
    double m_widestGap;
    static constexpr int maxSkipped = 2; // places a row may leave for pads not found
    std::vector<bool> m_taken;
};

} // namespace

void groupPadRows(std::vector<Pad> &pads, const RecognitionSettings &settings)
{
    Grouper(pads, settings).run();
}
