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

    // A hole with its first corner as a number that sorts holes by their first pixels.
    struct KeyedHole
    {
        std::uint64_t key;
        Contour contour;
    };

    struct AreaShape
    {
        bool complete = false;
        PolygonShape polygon; // without its holes until it goes out
        std::vector<KeyedHole> holes;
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
            a.after.reserve(at + b.size());
            for (auto corner = b.before.rbegin(); corner != b.before.rend(); ++corner)
                a.after.push_back(*corner);
            for (const GridPoint &corner : b.after)
                a.after.push_back(corner);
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
            b.before.reserve(at + a.size());
            for (auto corner = a.after.rbegin(); corner != a.after.rend(); ++corner)
                b.before.push_back(*corner);
            for (const GridPoint &corner : a.before)
                b.before.push_back(corner);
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
        for (std::size_t i = from; i < std::min(to, split); ++i)
            contour.push_back(chain.before[split - 1 - i]);
        for (std::size_t i = std::max(from, split); i < to; ++i)
            contour.push_back(chain.after[i - split]);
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
                area.complete = true;
                outlineDone = true;
            } else {
                const GridPoint &first = finished.contour[0];
                const std::uint64_t key =
                    std::uint64_t(first.y) * std::uint64_t(m_rows.width() + 1) +
                    std::uint64_t(first.x);
                area.holes.push_back({key, std::move(finished.contour)});
            }
        }
        m_finished.clear();
        if (outlineDone)
            emitReadyAreas();
    }

    void moveHoles(std::vector<KeyedHole> &holes, PolygonShape &polygon)
    {
        polygon.holes.reserve(holes.size());
        if (holes.size() < 4096) {
            std::sort(holes.begin(), holes.end(),
                      [](const KeyedHole &a, const KeyedHole &b) { return a.key < b.key; });
            for (KeyedHole &hole : holes)
                polygon.holes.push_back(std::move(hole.contour));
        } else {
            // Large areas have many holes (one per stray pixel). They come nearly sorted, so
            // taking them in sorted order reads memory almost in order.
            m_order.clear();
            for (std::size_t i = 0; i < holes.size(); ++i)
                m_order.push_back({holes[i].key, i});
            radixSort(m_order);
            for (const auto &[key, index] : m_order)
                polygon.holes.push_back(std::move(holes[index].contour));
        }
        holes = {};
    }

    void radixSort(std::vector<std::pair<std::uint64_t, std::size_t>> &items)
    {
        constexpr int digitBits = 11;
        constexpr std::size_t digits = std::size_t(1) << digitBits;
        std::uint64_t maxKey = 0;
        for (const auto &item : items)
            maxKey = std::max(maxKey, item.first);
        m_sortBuffer.resize(items.size());
        for (int shift = 0; shift < 64 && (maxKey >> shift) != 0; shift += digitBits) {
            std::array<std::size_t, digits + 1> at{};
            for (const auto &item : items)
                ++at[((item.first >> shift) & (digits - 1)) + 1];
            for (std::size_t d = 1; d <= digits; ++d)
                at[d] += at[d - 1];
            for (const auto &item : items)
                m_sortBuffer[at[(item.first >> shift) & (digits - 1)]++] = item;
            std::swap(items, m_sortBuffer);
        }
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
        auto &keep = m_areaShapes[std::size_t(a - m_firstArea)].holes;
        auto &move = m_areaShapes[std::size_t(b - m_firstArea)].holes;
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
            if (!joined) {
                moveHoles(area.holes, area.polygon);
                m_onPolygon(std::move(area.polygon));
            }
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
        // The row's transitions, each row's made once: runs' firsts and ends, then a stop.
        const std::vector<std::int32_t> &aboveX = m_transitions[std::size_t((y + 1) & 1)];
        std::vector<std::int32_t> &belowX = m_transitions[std::size_t(y & 1)];
        belowX.clear();
        for (const PixelRun &run : below) {
            belowX.push_back(run.first);
            belowX.push_back(run.end);
        }
        belowX.push_back(INT_MAX);
        const std::size_t aboveCount = 2 * above.size();
        const std::size_t belowCount = 2 * below.size();
        std::int32_t *const pending = &m_pending; // the chain end on the edge being swept
        std::size_t ta = 0;
        std::size_t tb = 0;
        std::int32_t xa = aboveX[0];
        std::int32_t xb = belowX[0];
        while (ta < aboveCount || tb < belowCount) {
            const std::int32_t x = std::min(xa, xb);
            const GridPoint at{x, y};
            const bool aboveTurns = xa == x;
            const bool belowTurns = xb == x;
            const std::size_t ra = ta / 2; // the run above at or left of x
            const std::size_t rb = tb / 2;
            // The four pixels around the corner at x, shown as above-left above-right /
            // below-left below-right with '#' for copper.
            switch (int(aboveTurns) << 3 | int(belowTurns) << 2 | int(ta & 1) << 1 | int(tb & 1)) {
            case 0b1100: // .# / .# : a left edge goes straight on
                placeTail(aboveEnds[ta], &belowEnds[tb]);
                belowArea[rb] = findArea(aboveArea[ra]);
                break;
            case 0b1111: // #. / #. : a right edge goes straight on
                placeHead(aboveEnds[ta], &belowEnds[tb]);
                break;
            case 0b1110: { // #. / .# : both contours turn right, a new chain starts
                const std::int32_t chain = aboveEnds[ta];
                append(chain, at);
                join(chain, m_pending, false, ra);
                const std::int32_t born = newChain(at);
                placeTail(born, &belowEnds[tb]);
                placeHead(born, pending);
                belowArea[rb] = none;
                break;
            }
            case 0b1101: { // .# / #.
                const std::int32_t from = m_pending;
                append(from, at);
                placeHead(from, &belowEnds[tb]);
                const std::int32_t chain = aboveEnds[ta];
                prepend(chain, at);
                placeTail(chain, pending);
                endBelowRun(belowArea[rb]);
                break;
            }
            case 0b1000: // .# / ..
                prepend(aboveEnds[ta], at);
                placeTail(aboveEnds[ta], pending);
                break;
            case 0b1010: { // #. / ..
                const std::int32_t chain = aboveEnds[ta];
                append(chain, at);
                join(chain, m_pending, false, ra);
                break;
            }
            case 0b1001: { // .# / ##
                const std::int32_t chain = aboveEnds[ta];
                prepend(chain, at);
                join(m_pending, chain, true, rb);
                belowArea[rb] = joinArea(belowArea[rb], aboveArea[ra]);
                break;
            }
            case 0b1011: // #. / ##
                append(aboveEnds[ta], at);
                placeHead(aboveEnds[ta], pending);
                break;
            case 0b0100: { // .. / .#
                const std::int32_t born = newChain(at);
                placeTail(born, &belowEnds[tb]);
                placeHead(born, pending);
                belowArea[rb] = none;
                break;
            }
            case 0b0111: { // ## / #.
                const std::int32_t born = newChain(at);
                placeHead(born, &belowEnds[tb]);
                placeTail(born, pending);
                break;
            }
            case 0b0110: // ## / .#
                prepend(m_pending, at);
                placeTail(m_pending, &belowEnds[tb]);
                belowArea[rb] = findArea(aboveArea[ra]);
                break;
            case 0b0101: // .. / #.
                append(m_pending, at);
                placeHead(m_pending, &belowEnds[tb]);
                endBelowRun(belowArea[rb]);
                break;
            }
            if (aboveTurns)
                xa = aboveX[++ta];
            if (belowTurns)
                xb = belowX[++tb];
        }
    }

    // A run of the row below takes the area of the first run above it overlaps (and joins the
    // areas of the others), or starts a new area when it ends overlapping none.
    void endBelowRun(std::int32_t &label)
    {
        if (label == none)
            label = newArea();
    }

    const CopperRows &m_rows;
    const std::function<void(PolygonShape &&)> &m_onPolygon;
    std::vector<Chain> m_chains;
    std::vector<std::int32_t> m_freeChains;
    std::int32_t m_pending = none;
    std::array<std::vector<std::int32_t>, 2> m_ends; // by row parity, see sweepBoundary
    std::array<std::vector<std::int32_t>, 2> m_transitions{std::vector<std::int32_t>{INT_MAX},
                                                           std::vector<std::int32_t>{INT_MAX}};
    std::array<std::vector<std::int32_t>, 2> m_runArea; // by row parity: each run's area
    std::vector<Finished> m_finished;
    // Areas m_firstArea, m_firstArea + 1, ... : union-find parents and what is known of them.
    // The ones before m_nextArea are gone out.
    std::int32_t m_firstArea = 0;
    std::int32_t m_nextArea = 0;
    std::vector<std::int32_t> m_areaParent;
    std::vector<AreaShape> m_areaShapes;
    std::vector<std::pair<std::uint64_t, std::size_t>> m_order; // of holes, see moveHoles
    std::vector<std::pair<std::uint64_t, std::size_t>> m_sortBuffer;
};

} // namespace

void tracePolygons(const CopperRows &rows, const std::function<void(PolygonShape &&)> &onPolygon)
{
    Tracer(rows, onPolygon).run();
}
