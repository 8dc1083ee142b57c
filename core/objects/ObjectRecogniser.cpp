#include "objects/BoardObjects.h"
#include "objects/DepthMap.h"
#include "objects/ObjectRaster.h"
#include "objects/PadFinder.h"
#include "objects/PadGroups.h"
#include "objects/PadIndex.h"
#include "objects/PadRows.h"
#include "objects/ParallelSlices.h"
#include "objects/PixelFlags.h"
#include "objects/PourArea.h"
#include "objects/PourFinder.h"
#include "objects/RestCopper.h"
#include "objects/RunComponents.h"
#include "objects/Skeleton.h"
#include "objects/SkeletonGraph.h"
#include "objects/TrackFitter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <optional>

namespace {

class Recogniser
{
public:
    Recogniser(const CopperRows &copper, const RecognitionSettings &settings)
        : m_copper(copper), m_settings(settings), m_threads(std::max(1, settings.threads)),
          m_limits(settings), m_width(copper.width()), m_height(copper.height()),
          m_fatDepth(settings.pixels(settings.maxTrackWidthMils) / 2 + 1),
          m_depth(copper, int(std::ceil(m_fatDepth)) + 6, m_threads)
    {
    }

    BoardObjects run()
    {
        BoardObjects result;
        if (cancelled())
            return result;
        result.pads = findDrilledPads(m_copper, m_depth, m_limits, m_threads);
        m_pour = findPoursAndLargePads(m_copper, m_depth, m_limits, m_fatDepth, result.pads);
        PixelFlags padArea(m_width, m_height);
        for (const Pad &pad : result.pads)
            markPad(pad, padArea);
        m_pourArea = findPourArea(m_copper, m_pour, padArea, m_limits, m_fatDepth);
        if (cancelled())
            return result;

        PixelFlags skeleton = thinCopper(padArea);
        if (cancelled())
            return result;
        SkeletonGraph graph = pruneSpurs(skeleton, padArea);
        bool morePads = findSurfacePads(graph, result.pads, padArea);
        if (completePadRows(m_depth, result.pads, m_limits)) {
            // Pads replaced or dropped leave their marks: the area is made again.
            padArea = PixelFlags(m_width, m_height);
            for (const Pad &pad : result.pads)
                markPad(pad, padArea);
            morePads = true;
        }
        if (morePads) {
            skeleton.subtract(padArea);
            graph = SkeletonGraph();
            graph = traceSkeleton(skeleton, m_threads);
        }
        skeleton = PixelFlags();
        if (cancelled())
            return result;
        std::vector<bool> use;
        std::vector<NodeEnd> ends;
        classify(graph, result.pads, use, ends);
        TrackPieces fitted = fitTracks(graph, use, ends, m_depth, m_settings);
        result.tracks = std::move(fitted.tracks);
        result.arcs = std::move(fitted.arcs);
        groupPadRows(result.pads, m_settings);
        graph = SkeletonGraph();
        if (cancelled())
            return result;

        const PixelFlags covered = coveredBy(result);
        const double speck = m_settings.pixels(m_settings.speckMils);
        result.rest =
            restCopper(m_copper, m_depth, covered, std::numbers::pi / 4 * speck * speck, m_threads);
        result.pours = takePours(result.rest, m_pourArea);
        return result;
    }

private:
    bool cancelled() const
    {
        return m_settings.cancelled && m_settings.cancelled->load(std::memory_order_relaxed);
    }
    QPointF centreOf(std::uint32_t p) const
    {
        const QPoint at = pixelAt(p, m_width);
        return {at.x() + 0.5, at.y() + 0.5};
    }
    double depthAt(std::uint32_t p) const { return m_depth.depthAt(p); }

    // The pixels the tracks and pads cover. The tracks are shared among the threads, each marking
    // a picture of its own (tracks of different threads may share a word), united at the end.
    PixelFlags coveredBy(const BoardObjects &objects) const
    {
        const int trackCount = int(objects.tracks.size());
        std::vector<PixelFlags> marked;
        for (int k = 0; k < sliceCount(trackCount, m_threads); ++k)
            marked.emplace_back(m_width, m_height);
        forEachNumberedSlice(trackCount, m_threads, [&](int slice, int begin, int end) {
            PixelFlags &flags = marked[std::size_t(slice)];
            const SpanSink mark = [&](std::int32_t row, std::int32_t first, std::int32_t end) {
                flags.setSpan(row, first, end);
            };
            for (int t = begin; t < end; ++t)
                rasteriseTrack(objects.tracks[std::size_t(t)], m_width, m_height, mark);
        });
        PixelFlags covered = std::move(marked.front());
        for (std::size_t k = 1; k < marked.size(); ++k) {
            covered.unite(marked[k]);
            marked[k] = PixelFlags();
        }
        for (const TrackArc &arc : objects.arcs)
            rasteriseArc(arc, m_width, m_height,
                         [&](std::int32_t row, std::int32_t first, std::int32_t end) {
                             covered.setSpan(row, first, end);
                         });
        for (const Pad &pad : objects.pads)
            rasterisePad(pad, m_width, m_height,
                         [&](std::int32_t row, std::int32_t first, std::int32_t end) {
                             covered.setSpan(row, first, end);
                         });
        return covered;
    }

    // The pad's outline a little grown: its copper is the pad's, not a track's.
    void markPad(const Pad &pad, PixelFlags &area) const
    {
        Pad grown = pad;
        grown.width += m_settings.padMargin;
        grown.height += m_settings.padMargin;
        grown.drill = 0;
        rasterisePad(grown, m_width, m_height,
                     [&](std::int32_t row, std::int32_t first, std::int32_t end) {
                         area.setSpan(row, first, end);
                     });
    }

    // The copper to thin: no pour, no pad, and with pinholes filled: holes (as thinning sees
    // them, bare pixels joined by their sides only) up to twice the smallest drill across are
    // flaws that lines run through, not round.
    PixelFlags thinCopper(const PixelFlags &padArea) const
    {
        const CopperRows holes = complementOf(m_copper);
        const RunComponents areas = findRunComponents(holes, false);
        std::vector<std::int64_t> size(areas.count, 0);
        forEachRun(holes, [&](std::int32_t, const PixelRun &run, std::size_t i) {
            size[areas.component[i]] += run.end - run.first;
        });
        const double pinhole = std::numbers::pi * m_limits.minDrill * m_limits.minDrill;
        CopperRows thin(m_width);
        std::vector<PixelRun> filled;
        std::size_t holeIndex = 0;
        for (int y = 0; y < m_height; ++y) {
            filled.assign(m_copper.row(y).begin(), m_copper.row(y).end());
            for (const PixelRun &run : holes.row(y))
                if (double(size[areas.component[holeIndex++]]) < pinhole)
                    filled.push_back(run);
            std::sort(filled.begin(), filled.end(),
                      [](const PixelRun &a, const PixelRun &b) { return a.first < b.first; });
            for (const PixelRun &run : filled)
                m_pour.forEachClearSpan(y, run.first, run.end, [&](int first, int end) {
                    padArea.forEachClearSpan(y, first, end, [&](int from, int to) {
                        thin.addRun({from, to});
                    });
                });
            thin.endRow();
        }
        const int margin = int(std::ceil(2 * m_fatDepth)) + 8;
        return thinToSkeleton(m_depth, thin, margin, m_threads);
    }

    // Short side branches that edge noise grows from a line are cut off; a short branch that
    // reaches a pad is a track's last stretch and stays.
    SkeletonGraph pruneSpurs(PixelFlags &skeleton, const PixelFlags &padArea) const
    {
        SkeletonGraph graph = traceSkeleton(skeleton, m_threads);
        bool any = false;
        for (const SkeletonChain &chain : graph.chains) {
            if (chain.from < 0 || chain.to < 0)
                continue;
            const SkeletonNode &a = graph.nodes[std::size_t(chain.from)];
            const SkeletonNode &b = graph.nodes[std::size_t(chain.to)];
            const bool fromEnd = a.chainEnds == 1 && b.chainEnds >= 3;
            const bool toEnd = b.chainEnds == 1 && a.chainEnds >= 3;
            if (!fromEnd && !toEnd)
                continue;
            const auto pixels = graph.pixels(chain);
            const std::uint32_t joint = fromEnd ? pixels.back() : pixels.front();
            const std::uint32_t tip = fromEnd ? pixels.front() : pixels.back();
            if (double(pixels.size()) >=
                    m_settings.spurPerDepth * depthAt(joint) + m_settings.spurSlack ||
                touches(tip, padArea))
                continue;
            for (std::uint32_t p : pixels)
                if (p != joint)
                    skeleton.reset(int(p % std::uint32_t(m_width)),
                                   int(p / std::uint32_t(m_width)));
            any = true;
        }
        if (!any)
            return graph;
        graph = SkeletonGraph();
        return traceSkeleton(skeleton, m_threads);
    }

    // Pads without holes at the ends of lines: where the copper swells well beyond the track
    // leading in, or a lone blob.
    bool findSurfacePads(const SkeletonGraph &graph, std::vector<Pad> &pads,
                         PixelFlags &padArea) const
    {
        PadIndex index(2);
        for (std::size_t k = 0; k < pads.size(); ++k)
            index.add(pads, k);
        auto inPad = [&](QPointF p) {
            for (std::size_t k : index.near(p))
                if (padContains(pads[k], p, 1))
                    return true;
            return false;
        };
        // Where pads may lie, in the order they are tried. The fits are made first, shared among
        // the threads, then taken in that order as if made one after the other: a place in a pad
        // found before it, or a line's end touching one, is passed over.
        struct Candidate
        {
            QPointF start;
            double trackWidth;
            std::int64_t tip; // the line's end pixel, or -1
        };
        std::vector<Candidate> candidates;
        auto consider = [&](QPointF start, double trackWidth, std::int64_t tip) {
            if (!inPad(start))
                candidates.push_back({start, trackWidth, tip});
        };
        const double minDepth = m_limits.minRowPad / 2;
        std::vector<double> beyond;
        for (const SkeletonChain &chain : graph.chains) {
            for (int side = 0; side < 2; ++side) {
                const int node = side == 0 ? chain.from : chain.to;
                const auto pixels = graph.pixels(chain);
                const std::uint32_t tip = side == 0 ? pixels.front() : pixels.back();
                // An end at a pad already found is that pad's track.
                if (node < 0 || graph.nodes[std::size_t(node)].chainEnds != 1 ||
                    nearPour(graph, graph.nodes[std::size_t(node)]) || touches(tip, padArea))
                    continue;
                const std::size_t n = pixels.size();
                auto at = [&](std::size_t k) { return pixels[side == 0 ? k : n - 1 - k]; };
                const std::size_t reach = std::min(n, std::size_t(std::ceil(m_limits.maxPad)));
                std::size_t deepest = 0;
                // The deepest point before the copper narrows again: this end's own blob.
                for (std::size_t k = 1; k < reach; ++k) {
                    const double here = depthAt(at(k));
                    const double best = depthAt(at(deepest));
                    if (here > best)
                        deepest = k;
                    else if (here < best - std::max(1.5, m_settings.padDropShare * best))
                        break;
                }
                const double top = depthAt(at(deepest));
                if (top < minDepth)
                    continue;
                // A pad's depth holds along its length (a rectangle's middle line); the track
                // leading in starts where the depth has dropped and stays down.
                std::size_t plateauEnd = deepest;
                while (plateauEnd + 1 < n && depthAt(at(plateauEnd + 1)) >= top - 1)
                    ++plateauEnd;
                beyond.clear();
                const std::size_t from = plateauEnd + std::size_t(std::ceil(top)) + 2;
                for (std::size_t k = from; k < n && k < from + std::size_t(4 * top); ++k)
                    beyond.push_back(depthAt(at(k)));
                double base = 0;
                if (!beyond.empty()) {
                    std::nth_element(beyond.begin(),
                                     beyond.begin() + std::ptrdiff_t(beyond.size() / 2),
                                     beyond.end());
                    base = beyond[beyond.size() / 2];
                }
                if (base > 0 && top < m_settings.padSwell * base + 0.5)
                    continue;
                if (double(plateauEnd - deepest) > m_limits.maxPad)
                    continue;
                consider(centreOf(at((deepest + plateauEnd) / 2)), base > 0 ? 2 * base - 0.5 : 0,
                         tip);
            }
        }
        // A lone short line is a pad if its copper is pad-shaped (a track stub alone is not).
        for (const SkeletonChain &chain : graph.chains) {
            if (chain.from < 0 || chain.to < 0 || chain.from == chain.to ||
                graph.nodes[std::size_t(chain.from)].chainEnds != 1 ||
                graph.nodes[std::size_t(chain.to)].chainEnds != 1 ||
                double(chain.count) > m_limits.maxPad ||
                nearPour(graph, graph.nodes[std::size_t(chain.from)]))
                continue;
            consider(centreOf(graph.pixels(chain)[chain.count / 2]), 0, -1);
        }
        for (const SkeletonNode &node : graph.nodes) {
            if (node.chainEnds != 0 || nearPour(graph, node))
                continue;
            const QPointF centre = centreOf(graph, node);
            if (m_depth.depth(int(centre.x()), int(centre.y())) >= minDepth)
                consider(centre, 0, -1);
        }

        std::vector<std::optional<Pad>> fits(candidates.size());
        forEachSlice(int(candidates.size()), m_threads, [&](int begin, int end) {
            for (int k = begin; k < end; ++k) {
                const Candidate &c = candidates[std::size_t(k)];
                fits[std::size_t(k)] = findSurfacePad(m_depth, c.start, c.trackWidth, m_limits);
            }
        });
        bool any = false;
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            const Candidate &c = candidates[k];
            const std::optional<Pad> &pad = fits[k];
            if (!pad || (c.tip >= 0 && touches(std::uint32_t(c.tip), padArea)) || inPad(c.start))
                continue;
            // Copper too thin for a lone pad gives only small pads, which a row must confirm.
            if (m_depth.depth(int(c.start.x()), int(c.start.y())) < m_limits.minPad / 2 &&
                !needsRow(*pad, m_limits))
                continue;
            // Pads do not overlap: one that would reach into another is a track's piece.
            const double hw = pad->width / 2;
            const double hh = pad->height / 2;
            bool overlaps = false;
            const double turn = pad->angleDegrees * std::numbers::pi / 180;
            const QPointF along(std::cos(turn), std::sin(turn));
            for (const QPointF local : {QPointF(-hw, -hh), QPointF(hw, -hh), QPointF(-hw, hh),
                                        QPointF(hw, hh), QPointF(0, 0)}) {
                const QPointF corner = pad->angleDegrees == 0
                                           ? local
                                           : QPointF(local.x() * along.x() - local.y() * along.y(),
                                                     local.x() * along.y() + local.y() * along.x());
                for (std::size_t other : index.near(pad->centre + corner))
                    overlaps = overlaps || padContains(pads[other], pad->centre + corner, 1) ||
                               padContains(*pad, pads[other].centre, 1);
            }
            if (overlaps)
                continue;
            pads.push_back(*pad);
            index.add(pads, pads.size() - 1);
            markPad(*pad, padArea);
            any = true;
        }
        return any;
    }

    // Whether a pixel within two of p is flagged.
    bool touches(std::uint32_t p, const PixelFlags &flags) const
    {
        const QPoint at = pixelAt(p, m_width);
        return flags.anyNear(at.x(), at.y(), 2);
    }

    QPointF centreOf(const SkeletonGraph &graph, const SkeletonNode &node) const
    {
        QPointF centre;
        for (std::uint32_t p : graph.pixels(node))
            centre += centreOf(p);
        return centre / double(node.count);
    }

    bool joinedStraight(QPointF from, const Pad &pad) const
    {
        const QPointF d = pad.centre - from;
        const double span = std::hypot(d.x(), d.y());
        for (double t = 0; t < span; t += 1) {
            const QPointF p = from + d * (t / span);
            if (!m_depth.isCopper(int(std::floor(p.x())), int(std::floor(p.y()))) &&
                std::hypot(p.x() - pad.centre.x(), p.y() - pad.centre.y()) > pad.drill / 2 + 1)
                return false;
        }
        return true;
    }

    bool nearPour(const SkeletonGraph &graph, const SkeletonNode &node) const
    {
        const auto pixels = graph.pixels(node);
        return std::any_of(pixels.begin(), pixels.end(),
                           [&](std::uint32_t p) { return touches(p, m_pour); });
    }

    // Which chains are tracks, and what each node is to the tracks ending there.
    void classify(const SkeletonGraph &graph, const std::vector<Pad> &pads, std::vector<bool> &use,
                  std::vector<NodeEnd> &ends) const
    {
        ends.assign(graph.nodes.size(), {});
        const double widest = m_settings.pixels(m_settings.maxTrackWidthMils);
        PadIndex index(3 + widest);
        for (std::size_t k = 0; k < pads.size(); ++k)
            index.add(pads, k);
        for (std::size_t k = 0; k < graph.nodes.size(); ++k) {
            const SkeletonNode &node = graph.nodes[k];
            const QPointF centre = centreOf(graph, node);
            // Thinning may stop a line short of a pad by up to about the track's width; the
            // line counts as running into the pad if copper joins them straight.
            const double reach =
                m_settings.padReachSlack +
                m_settings.padReachPerDepth * m_depth.depth(int(centre.x()), int(centre.y()));
            // A short track from a pad to a via may end within reach of both: each end goes to
            // the nearer. Between two pads the first will do: spokes of neighbouring reliefs
            // meeting in a neck of a pour are one line that stays the pour's.
            const Pad *first = nullptr;
            const Pad *nearest = nullptr;
            double nearestOutside = HUGE_VAL;
            for (std::size_t p : index.near(centre))
                if (padContains(pads[p], centre, reach) && joinedStraight(centre, pads[p])) {
                    first = first ? first : &pads[p];
                    if (const double outside = distanceOutside(pads[p], centre);
                        outside < nearestOutside) {
                        nearestOutside = outside;
                        nearest = &pads[p];
                    }
                }
            if (first) {
                ends[k].kind = NodeEnd::AtPad;
                ends[k].padCentre = first->via || nearest->via ? nearest->centre : first->centre;
            }
            // Lines that meet right at a pad (noise forks a track's last stretch) end at it too.
            if (ends[k].kind == NodeEnd::Open && node.chainEnds >= 2)
                ends[k].kind = NodeEnd::Junction;
            if (ends[k].kind == NodeEnd::Open && nearPour(graph, node))
                ends[k].kind = NodeEnd::Fixed;
        }

        // Connected lines (chains joined at nodes): small ones that reach no pad are marks or
        // letters and stay copper.
        std::vector<std::size_t> group(graph.chains.size());
        std::iota(group.begin(), group.end(), std::size_t(0));
        auto root = [&](std::size_t i) {
            while (group[i] != i)
                i = group[i] = group[group[i]];
            return i;
        };
        std::vector<std::ptrdiff_t> firstChainAt(graph.nodes.size(), -1);
        for (std::size_t c = 0; c < graph.chains.size(); ++c)
            for (const int node : {graph.chains[c].from, graph.chains[c].to}) {
                if (node < 0)
                    continue;
                auto &first = firstChainAt[std::size_t(node)];
                if (first < 0)
                    first = std::ptrdiff_t(c);
                else
                    group[root(c)] = root(std::size_t(first));
            }
        struct Extent
        {
            int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
            bool reachesPad = false;
        };
        std::vector<Extent> extent(graph.chains.size());
        for (std::size_t c = 0; c < graph.chains.size(); ++c) {
            Extent &e = extent[root(c)];
            for (std::uint32_t p : graph.pixels(graph.chains[c])) {
                const QPoint at = pixelAt(p, m_width);
                e.left = std::min(e.left, at.x());
                e.right = std::max(e.right, at.x() + 1);
                e.top = std::min(e.top, at.y());
                e.bottom = std::max(e.bottom, at.y() + 1);
            }
            for (const int node : {graph.chains[c].from, graph.chains[c].to})
                if (node >= 0 && ends[std::size_t(node)].kind == NodeEnd::AtPad)
                    e.reachesPad = true;
        }
        const double textSize = m_settings.pixels(m_settings.maxTextHeightMils);
        use.assign(graph.chains.size(), true);
        for (std::size_t c = 0; c < graph.chains.size(); ++c) {
            const Extent &e = extent[root(c)];
            if (!e.reachesPad && std::max(e.right - e.left, e.bottom - e.top) <= textSize)
                use[c] = false;
            // Short stubs between a pour and something else are the pour's (thermal spokes).
            const SkeletonChain &chain = graph.chains[c];
            const bool touchesPour =
                (chain.from >= 0 && ends[std::size_t(chain.from)].kind == NodeEnd::Fixed) ||
                (chain.to >= 0 && ends[std::size_t(chain.to)].kind == NodeEnd::Fixed);
            // A line from a pad back into the same pad crosses it: a relief's spokes.
            if (chain.from >= 0 && chain.to >= 0 &&
                ends[std::size_t(chain.from)].kind == NodeEnd::AtPad &&
                ends[std::size_t(chain.to)].kind == NodeEnd::AtPad &&
                ends[std::size_t(chain.from)].padCentre == ends[std::size_t(chain.to)].padCentre)
                use[c] = false;
            // Lines lying in a pour's area are its spokes and the necks between its clearances.
            std::size_t inPour = 0;
            for (std::uint32_t p : graph.pixels(chain)) {
                const QPoint at = pixelAt(p, m_width);
                inPour += m_pourArea.test(at.x(), at.y()) ? 1 : 0;
            }
            if (2 * inPour > chain.count)
                use[c] = false;
            if (touchesPour) {
                std::vector<double> depths;
                for (std::uint32_t p : graph.pixels(chain))
                    depths.push_back(depthAt(p));
                std::nth_element(depths.begin(), depths.begin() + std::ptrdiff_t(depths.size() / 2),
                                 depths.end());
                if (double(chain.count) < m_settings.spokePerDepth * depths[depths.size() / 2])
                    use[c] = false;
            }
        }
    }

    const CopperRows &m_copper;
    const RecognitionSettings &m_settings;
    int m_threads;
    PadLimits m_limits;
    int m_width;
    int m_height;
    double m_fatDepth;
    DepthMap m_depth;
    PixelFlags m_pour;     // copper wider than any track, not a pad
    PixelFlags m_pourArea; // the pours with their spokes and necks
};

} // namespace

BoardObjects recogniseObjects(const CopperRows &copper, const RecognitionSettings &settings)
{
    if (copper.width() <= 0 || copper.height() <= 0) {
        BoardObjects empty;
        empty.rest = copper;
        empty.pours = CopperRows(copper.width());
        for (std::int32_t r = 0; r < copper.height(); ++r)
            empty.pours.endRow();
        return empty;
    }
    return Recogniser(copper, settings).run();
}
