#include "shapes/PolygonTracer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace {

// Sweeps the horizontal pixel boundaries y = 0 .. height from the top. Boundary edges are
// directed with copper on their right (y down): a run's left edge goes up, its right edge down.
// Above the boundary being swept, the contours found so far are chains of corners, each with a
// tail (an upward left run edge in the row just above) and a head (a downward right run edge);
// where the boundary joins two chain ends the chains are joined, and a chain joined to itself is
// a finished contour. Areas are joined where runs of two rows overlap, with a union-find whose
// root is always the area created first, which is also the one with the first pixel.
class Tracer
{
public:
    Tracer(const CopperRows &rows, const std::function<void(PolygonShape &&)> &onPolygon)
        : m_rows(rows), m_onPolygon(onPolygon)
    {
        // Slots are pointers into m_ends, which must never move: a row has at most
        // (width + 1) / 2 runs, and so at most width + 1 run edges.
        for (auto &ends : m_ends)
            ends.reserve(std::size_t(rows.width()) + 2);
    }

    void run()
    {
        for (std::int32_t y = 0; y <= m_rows.height(); ++y) {
            const std::span<const PixelRun> above =
                y > 0 ? m_rows.row(y - 1) : std::span<const PixelRun>();
            const std::span<const PixelRun> below =
                y < m_rows.height() ? m_rows.row(y) : std::span<const PixelRun>();
            sweepBoundary(above, below, y);
            settleFinished(y);
        }
        emitReadyAreas();
    }

private:
    static constexpr std::int32_t none = -1;

    // Where in a chain a corner is: `before[index]` or `after[index]`.
    struct CornerPlace
    {
        bool inAfter;
        std::size_t index;
    };

    // A chain's corners in order are `before` read backwards, then `after`: corners are added at
    // either end, and joining chains copies the shorter one into the longer. `start` is the
    // first top-left corner where a new chain began: where the finished contour starts.
    struct Chain
    {
        std::vector<GridPoint> before;
        std::vector<GridPoint> after;
        std::int32_t *tailSlot; // where the chain's tail end is kept
        std::int32_t *headSlot;
        GridPoint start;
        CornerPlace startPlace;
        std::size_t size() const { return before.size() + after.size(); }
    };

    struct AreaShape
    {
        bool complete = false;
        PolygonShape polygon;
    };

    // A contour finished on the boundary being swept, with a run of the area it bounds.
    struct Finished
    {
        Contour contour;
        bool runBelow;
        std::size_t run;
    };

    void placeTail(std::int32_t chain, std::int32_t *slot)
    {
        *slot = chain;
        m_chains[std::size_t(chain)].tailSlot = slot;
    }

    void placeHead(std::int32_t chain, std::int32_t *slot)
    {
        *slot = chain;
        m_chains[std::size_t(chain)].headSlot = slot;
    }

    std::int32_t newChain(GridPoint at)
    {
        std::int32_t c;
        if (m_freeChains.empty()) {
            c = std::int32_t(m_chains.size());
            m_chains.emplace_back();
        } else {
            c = m_freeChains.back();
            m_freeChains.pop_back();
        }
        Chain &chain = m_chains[std::size_t(c)];
        chain.after.push_back(at);
        chain.start = at;
        chain.startPlace = {true, 0};
        return c;
    }

    void freeChain(std::int32_t chain)
    {
        // Small buffers are kept for the next chain; large ones go back at once.
        constexpr std::size_t keptCapacity = 256;
        Chain &c = m_chains[std::size_t(chain)];
        c.before.clear();
        c.after.clear();
        if (c.before.capacity() > keptCapacity)
            c.before.shrink_to_fit();
        if (c.after.capacity() > keptCapacity)
            c.after.shrink_to_fit();
        m_freeChains.push_back(chain);
    }

    void append(std::int32_t chain, GridPoint at)
    {
        m_chains[std::size_t(chain)].after.push_back(at);
    }

    void prepend(std::int32_t chain, GridPoint at)
    {
        m_chains[std::size_t(chain)].before.push_back(at);
    }

    static bool topLeftFirst(const GridPoint &a, const GridPoint &b)
    {
        return a.y < b.y || (a.y == b.y && a.x < b.x);
    }

    // The head of `first` meets the tail of `second`; `run` is a run beside the meeting point.
    void join(std::int32_t first, std::int32_t second, bool runBelow, std::size_t run)
    {
        if (first == second) {
            finishContour(first, runBelow, run);
            return;
        }
        Chain &a = m_chains[std::size_t(first)];
        Chain &b = m_chains[std::size_t(second)];
        if (a.size() >= b.size()) {
            // b's corners follow a's: b.before reversed, then b.after.
            const std::size_t at = a.after.size();
            if (topLeftFirst(b.start, a.start)) {
                a.start = b.start;
                a.startPlace = {true, b.startPlace.inAfter
                                          ? at + b.before.size() + b.startPlace.index
                                          : at + b.before.size() - 1 - b.startPlace.index};
            }
            a.after.insert(a.after.end(), b.before.rbegin(), b.before.rend());
            a.after.insert(a.after.end(), b.after.begin(), b.after.end());
            placeHead(first, b.headSlot);
            freeChain(second);
        } else {
            // a's corners go before b's: onto b.before, a.after reversed, then a.before.
            const std::size_t at = b.before.size();
            if (topLeftFirst(a.start, b.start)) {
                b.start = a.start;
                b.startPlace = {false, a.startPlace.inAfter
                                           ? at + a.after.size() - 1 - a.startPlace.index
                                           : at + a.after.size() + a.startPlace.index};
            }
            b.before.insert(b.before.end(), a.after.rbegin(), a.after.rend());
            b.before.insert(b.before.end(), a.before.begin(), a.before.end());
            placeTail(second, a.tailSlot);
            freeChain(first);
        }
    }

    void finishContour(std::int32_t chain, bool runBelow, std::size_t run)
    {
        const Chain &c = m_chains[std::size_t(chain)];
        const std::size_t count = c.size();
        const std::size_t start = c.startPlace.inAfter ? c.before.size() + c.startPlace.index
                                                       : c.before.size() - 1 - c.startPlace.index;
        Contour contour;
        contour.reserve(count);
        appendCorners(c, start, count, contour);
        appendCorners(c, 0, start, contour);
        freeChain(chain);
        m_finished.push_back({std::move(contour), runBelow, run});
    }

    // Corners [from, to) of the chain in order.
    static void appendCorners(const Chain &chain, std::size_t from, std::size_t to,
                              Contour &contour)
    {
        const std::size_t split = chain.before.size();
        if (from < split)
            contour.insert(contour.end(), chain.before.rbegin() + std::ptrdiff_t(from),
                           chain.before.rbegin() + std::ptrdiff_t(std::min(to, split)));
        if (to > split)
            contour.insert(contour.end(),
                           chain.after.begin() + std::ptrdiff_t(std::max(from, split) - split),
                           chain.after.begin() + std::ptrdiff_t(to - split));
    }

    // Once all runs of the boundary's two rows are joined into areas, hands the contours
    // finished there to their areas.
    void settleFinished(std::int32_t y)
    {
        bool outlineDone = false;
        for (Finished &finished : m_finished) {
            const auto &labels = m_runArea[std::size_t((finished.runBelow ? y : y + 1) & 1)];
            const std::int32_t root = findArea(labels[finished.run]);
            AreaShape &area = m_areaShapes[std::size_t(root - m_firstArea)];
            // An outline leaves its start to the right, a hole downwards.
            if (finished.contour[1].y == finished.contour[0].y) {
                area.polygon.outline = std::move(finished.contour);
                sortHoles(area.polygon.holes);
                area.complete = true;
                outlineDone = true;
            } else {
                area.polygon.holes.push_back(std::move(finished.contour));
            }
        }
        m_finished.clear();
        if (outlineDone)
            emitReadyAreas();
    }

    void sortHoles(std::vector<Contour> &holes)
    {
        const auto firstCornerOrder = [](const Contour &a, const Contour &b) {
            return topLeftFirst(a[0], b[0]);
        };
        if (std::is_sorted(holes.begin(), holes.end(), firstCornerOrder))
            return;
        // Sorted through keys: comparing the holes' own first corners is slow on many holes.
        m_holeOrder.clear();
        for (std::size_t i = 0; i < holes.size(); ++i) {
            const GridPoint &first = holes[i][0];
            m_holeOrder.push_back({std::uint64_t(first.y) << 32 | std::uint32_t(first.x), i});
        }
        std::sort(m_holeOrder.begin(), m_holeOrder.end());
        std::vector<Contour> sorted;
        sorted.reserve(holes.size());
        for (const auto &[key, index] : m_holeOrder)
            sorted.push_back(std::move(holes[index]));
        holes = std::move(sorted);
    }

    std::int32_t &parentOf(std::int32_t label)
    {
        return m_areaParent[std::size_t(label - m_firstArea)];
    }

    std::int32_t findArea(std::int32_t label)
    {
        while (parentOf(label) != label) {
            std::int32_t &parent = parentOf(label);
            parent = parentOf(parent);
            label = parent;
        }
        return label;
    }

    // The run labelled `label` (none for a run not yet joined to anything) touches an area.
    std::int32_t joinArea(std::int32_t label, std::int32_t other)
    {
        std::int32_t b = findArea(other);
        if (label == none)
            return b;
        std::int32_t a = findArea(label);
        if (a == b)
            return a;
        if (b < a)
            std::swap(a, b);
        parentOf(b) = a;
        auto &keep = m_areaShapes[std::size_t(a - m_firstArea)].polygon.holes;
        auto &move = m_areaShapes[std::size_t(b - m_firstArea)].polygon.holes;
        if (move.size() > keep.size())
            std::swap(keep, move);
        std::move(move.begin(), move.end(), std::back_inserter(keep));
        move = {};
        return a;
    }

    std::int32_t newArea()
    {
        const auto label = m_firstArea + std::int32_t(m_areaParent.size());
        m_areaParent.push_back(label);
        m_areaShapes.emplace_back();
        return label;
    }

    // Areas go out in the order they were created; one that was joined to an older one goes with
    // it. Nothing refers to an area before the first one still open, so those are dropped now and
    // then.
    void emitReadyAreas()
    {
        const auto stored = m_firstArea + std::int32_t(m_areaParent.size());
        for (; m_nextArea < stored; ++m_nextArea) {
            const bool joined = parentOf(m_nextArea) != m_nextArea;
            AreaShape &area = m_areaShapes[std::size_t(m_nextArea - m_firstArea)];
            if (!joined && !area.complete)
                break;
            if (!joined)
                m_onPolygon(std::move(area.polygon));
        }
        const auto dropped = std::size_t(m_nextArea - m_firstArea);
        if (dropped > 1024 && dropped > m_areaParent.size() / 2) {
            m_areaParent.erase(m_areaParent.begin(),
                               m_areaParent.begin() + std::ptrdiff_t(dropped));
            m_areaShapes.erase(m_areaShapes.begin(),
                               m_areaShapes.begin() + std::ptrdiff_t(dropped));
            m_firstArea = m_nextArea;
        }
    }

    void sweepBoundary(std::span<const PixelRun> above, std::span<const PixelRun> below,
                       std::int32_t y)
    {
        const std::vector<std::int32_t> &aboveArea = m_runArea[std::size_t((y + 1) & 1)];
        std::vector<std::int32_t> &belowArea = m_runArea[std::size_t(y & 1)];
        belowArea.resize(below.size());
        // Transition t of a row is the start (t even) or end (t odd) of its run t / 2; ends[t]
        // is the chain whose tail (t even) or head (t odd) is that run's edge.
        std::vector<std::int32_t> &aboveEnds = m_ends[std::size_t((y + 1) & 1)];
        std::vector<std::int32_t> &belowEnds = m_ends[std::size_t(y & 1)];
        belowEnds.resize(2 * below.size());
        const std::size_t aboveCount = 2 * above.size();
        const std::size_t belowCount = 2 * below.size();
        const auto position = [](std::span<const PixelRun> runs, std::size_t t, std::size_t count) {
            return t >= count ? INT_MAX : t & 1 ? runs[t / 2].end : runs[t / 2].first;
        };
        std::int32_t *const pending = &m_pending; // the chain end on the edge being swept
        std::size_t ta = 0;
        std::size_t tb = 0;
        std::int32_t xa = position(above, ta, aboveCount);
        std::int32_t xb = position(below, tb, belowCount);
        while (ta < aboveCount || tb < belowCount) {
            const std::int32_t x = std::min(xa, xb);
            const GridPoint at{x, y};
            const bool aboveLeft = ta & 1; // copper above the boundary, left of x
            const bool belowLeft = tb & 1;
            if (xa == x && xb == x) {
                if (aboveLeft == belowLeft) {
                    // A straight vertical edge through the boundary: no corner.
                    if (aboveLeft)
                        placeHead(aboveEnds[ta], &belowEnds[tb]);
                    else
                        placeTail(aboveEnds[ta], &belowEnds[tb]);
                } else if (aboveLeft) {
                    // Copper above-left and below-right only: both contours turn right here.
                    const std::int32_t chain = aboveEnds[ta];
                    append(chain, at);
                    join(chain, m_pending, false, ta / 2);
                    const std::int32_t born = newChain(at);
                    placeTail(born, &belowEnds[tb]);
                    placeHead(born, pending);
                } else {
                    // Copper above-right and below-left only.
                    const std::int32_t from = m_pending;
                    append(from, at);
                    placeHead(from, &belowEnds[tb]);
                    const std::int32_t chain = aboveEnds[ta];
                    prepend(chain, at);
                    placeTail(chain, pending);
                }
                xa = position(above, ++ta, aboveCount);
                xb = position(below, ++tb, belowCount);
            } else if (xa == x) {
                const std::int32_t chain = aboveEnds[ta];
                if (aboveLeft) {
                    append(chain, at);
                    if (belowLeft)
                        placeHead(chain, pending);
                    else
                        join(chain, m_pending, false, ta / 2);
                } else {
                    prepend(chain, at);
                    if (belowLeft)
                        join(m_pending, chain, true, tb / 2);
                    else
                        placeTail(chain, pending);
                }
                xa = position(above, ++ta, aboveCount);
            } else {
                if (belowLeft == aboveLeft) {
                    // A corner with nothing above or inside copper above: a new chain.
                    const std::int32_t born = newChain(at);
                    if (belowLeft) {
                        placeHead(born, &belowEnds[tb]);
                        placeTail(born, pending);
                    } else {
                        placeTail(born, &belowEnds[tb]);
                        placeHead(born, pending);
                    }
                } else if (aboveLeft) {
                    const std::int32_t chain = m_pending;
                    prepend(chain, at);
                    placeTail(chain, &belowEnds[tb]);
                } else {
                    const std::int32_t chain = m_pending;
                    append(chain, at);
                    placeHead(chain, &belowEnds[tb]);
                }
                xb = position(below, ++tb, belowCount);
            }

            // Copper on both sides of the boundary right of x: the runs overlap, one area.
            // A run of the row below takes its area from the first run above it overlaps, or
            // starts a new one when it ends overlapping none.
            if (tb & 1) {
                const std::size_t run = tb / 2;
                if (!belowLeft)
                    belowArea[run] = none;
                if (ta & 1)
                    belowArea[run] = joinArea(belowArea[run], aboveArea[ta / 2]);
            } else if (belowLeft && belowArea[(tb - 1) / 2] == none) {
                belowArea[(tb - 1) / 2] = newArea();
            }
        }
    }

    const CopperRows &m_rows;
    const std::function<void(PolygonShape &&)> &m_onPolygon;
    std::vector<Chain> m_chains;
    std::vector<std::int32_t> m_freeChains;
    std::int32_t m_pending = none;
    std::array<std::vector<std::int32_t>, 2> m_ends;    // by row parity, see sweepBoundary
    std::array<std::vector<std::int32_t>, 2> m_runArea; // by row parity: each run's area
    std::vector<Finished> m_finished;
    // Areas m_firstArea, m_firstArea + 1, ... : union-find parents and what is known of them.
    // The ones before m_nextArea are gone out.
    std::int32_t m_firstArea = 0;
    std::int32_t m_nextArea = 0;
    std::vector<std::int32_t> m_areaParent;
    std::vector<AreaShape> m_areaShapes;
    std::vector<std::pair<std::uint64_t, std::size_t>> m_holeOrder;
};

} // namespace

void tracePolygons(const CopperRows &rows, const std::function<void(PolygonShape &&)> &onPolygon)
{
    Tracer(rows, onPolygon).run();
}
