#include "objects/StraightRuns.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace {

// A point rounded to 1/256 pixel, x before y in one number: segment ends with equal keys meet,
// and keys sort as (x, y) pairs do (for any point within 2^23 pixels of the picture).
using PointKey = std::uint64_t;

PointKey keyOf(QPointF p)
{
    constexpr long long bias = 1LL << 31;
    return PointKey(std::llround(p.x() * 256) + bias) << 32 |
           PointKey(std::llround(p.y() * 256) + bias);
}

double vectorLength(QPointF v)
{
    return std::hypot(v.x(), v.y());
}

double segmentLength(const TrackSegment &s)
{
    return vectorLength(s.to - s.from);
}

// The keys of the segments' ends: 2 i is segment i's from, 2 i + 1 its to.
std::vector<PointKey> endKeys(const std::vector<TrackSegment> &tracks)
{
    std::vector<PointKey> keys;
    keys.reserve(2 * tracks.size());
    for (const TrackSegment &t : tracks) {
        keys.push_back(keyOf(t.from));
        keys.push_back(keyOf(t.to));
    }
    return keys;
}

struct KeyedIndex
{
    PointKey key;
    std::uint32_t index;
};

// Sorts by key and keeps the order of equal keys: a digit of 11 bits a pass from the lowest, over
// only the digits in which the keys differ.
void sortStable(std::vector<KeyedIndex> &items)
{
    if (items.size() < 2)
        return;
    PointKey differ = 0;
    for (const KeyedIndex &item : items)
        differ |= item.key ^ items.front().key;
    constexpr int digitBits = 11;
    constexpr PointKey digitMask = (1 << digitBits) - 1;
    std::vector<KeyedIndex> sorted(items.size());
    for (int shift = 0; shift < 64; shift += digitBits) {
        if ((differ >> shift & digitMask) == 0)
            continue;
        std::array<std::uint32_t, digitMask + 1> next{};
        for (const KeyedIndex &item : items)
            ++next[item.key >> shift & digitMask];
        std::exclusive_scan(next.begin(), next.end(), next.begin(), std::uint32_t(0));
        for (const KeyedIndex &item : items)
            sorted[next[item.key >> shift & digitMask]++] = item;
        items.swap(sorted);
    }
}

// Indices of `keys` sorted by key, equal keys in the order they come: ends at one point are
// neighbours, and the points in key order.
std::vector<std::uint32_t> sortedByKey(const std::vector<PointKey> &keys)
{
    std::vector<KeyedIndex> keyed(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        keyed[i] = {keys[i], std::uint32_t(i)};
    sortStable(keyed);
    std::vector<std::uint32_t> order(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        order[i] = keyed[i].index;
    return order;
}

// Pieces shorter than half their width (knots of lines round specks) shrink to a point that the
// segments ending at them share; what has shrunk to a point goes.
std::vector<TrackSegment> shrinkKnots(const std::vector<TrackSegment> &tracks)
{
    const std::vector<PointKey> keys = endKeys(tracks);
    const std::vector<std::uint32_t> order = sortedByKey(keys);
    // Each end named by the first end at its point, so that points are summed below in the order
    // they first appear.
    std::vector<std::uint32_t> point(keys.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        point[order[k]] =
            k > 0 && keys[order[k]] == keys[order[k - 1]] ? point[order[k - 1]] : order[k];
    std::vector<std::uint32_t> parent(keys.size());
    std::iota(parent.begin(), parent.end(), std::uint32_t(0));
    auto root = [&](std::uint32_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (segmentLength(tracks[i]) < std::max(0.5, tracks[i].width / 2))
            parent[root(point[2 * i])] = root(point[2 * i + 1]);
    std::vector<QPointF> sum(keys.size());
    std::vector<int> count(keys.size(), 0);
    for (std::uint32_t e = 0; e < keys.size(); ++e)
        if (point[e] == e) {
            const std::uint32_t r = root(e);
            sum[r] += e % 2 ? tracks[e / 2].to : tracks[e / 2].from;
            ++count[r];
        }
    std::vector<TrackSegment> kept;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const std::uint32_t a = root(point[2 * i]);
        const std::uint32_t b = root(point[2 * i + 1]);
        if (a != b)
            kept.push_back({sum[a] / count[a], sum[b] / count[b], tracks[i].width});
    }
    return kept;
}

// Two lines round a speck between the same two points are one track, as wide as the wider.
void dropTwins(std::vector<TrackSegment> &tracks)
{
    std::vector<PointKey> keys = endKeys(tracks);
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (keys[2 * i + 1] < keys[2 * i])
            std::swap(keys[2 * i], keys[2 * i + 1]);
    // By the higher key, then stably by the lower: by both, equal pairs in the order they come.
    std::vector<KeyedIndex> keyed(tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i)
        keyed[i] = {keys[2 * i + 1], std::uint32_t(i)};
    sortStable(keyed);
    for (KeyedIndex &k : keyed)
        k.key = keys[2 * k.index];
    sortStable(keyed);
    std::vector<std::uint32_t> order(tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i)
        order[i] = keyed[i].index;
    std::vector<bool> twin(tracks.size(), false);
    std::size_t kept = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::uint32_t i = order[k];
        if (k > 0 && keys[2 * i] == keys[2 * order[kept]] &&
            keys[2 * i + 1] == keys[2 * order[kept] + 1]) {
            TrackSegment &first = tracks[order[kept]];
            first.width = std::max(first.width, tracks[i].width);
            twin[i] = true;
        } else {
            kept = k;
        }
    }
    std::size_t i = 0;
    std::erase_if(tracks, [&](const TrackSegment &) { return twin[i++]; });
}

// Where exactly two segments meet in a straight line of one width, they become one; points are
// visited in the order of their keys, again until nothing joins.
std::vector<TrackSegment> joinPairs(std::vector<TrackSegment> tracks)
{
    const std::vector<PointKey> keys = endKeys(tracks);
    const std::vector<std::uint32_t> order = sortedByKey(keys);
    // Points numbered in key order; point p's ends are [first[p], first[p] + count[p]) of
    // `meeting`, which names their segments, and endPoint names each end's point.
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> count;
    std::vector<std::uint32_t> meeting(order.size());
    std::vector<std::uint32_t> endPoint(keys.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k == 0 || keys[order[k]] != keys[order[k - 1]]) {
            first.push_back(std::uint32_t(k));
            count.push_back(0);
        }
        endPoint[order[k]] = std::uint32_t(first.size() - 1);
        meeting[k] = order[k] / 2;
        ++count.back();
    }
    std::vector<bool> gone(tracks.size(), false);
    for (bool joinedAny = true; joinedAny;) {
        joinedAny = false;
        for (std::uint32_t p = 0; p < first.size(); ++p) {
            const std::uint32_t *here = meeting.data() + first[p];
            if (count[p] != 2 || here[0] == here[1])
                continue;
            const std::uint32_t ia = here[0];
            const std::uint32_t ib = here[1];
            TrackSegment &a = tracks[ia];
            TrackSegment &b = tracks[ib];
            const bool aFrom = endPoint[2 * ia] == p;
            const bool bFrom = endPoint[2 * ib] == p;
            const QPointF joint = aFrom ? a.from : a.to;
            const QPointF farA = aFrom ? a.to : a.from;
            const QPointF farB = bFrom ? b.to : b.from;
            const double la = segmentLength(a);
            const double lb = segmentLength(b);
            // A piece shorter than its width has no width of its own worth the name.
            const bool aShort = la < a.width;
            const bool bShort = lb < b.width;
            const double width = aShort && !bShort   ? b.width
                                 : bShort && !aShort ? a.width
                                                     : (a.width * la + b.width * lb) / (la + lb);
            const QPointF d = farB - farA;
            const double span = vectorLength(d);
            const QPointF v = joint - farA;
            const double off =
                span > 0 ? std::abs(v.x() * d.y() - v.y() * d.x()) / span : vectorLength(v);
            if ((!aShort && !bShort && std::abs(a.width - b.width) > std::max(1.0, 0.15 * width)) ||
                off >
                    (aShort || bShort ? std::max(1.5, 0.3 * width) : std::max(1.0, 0.15 * width)) ||
                span < std::max(la, lb))
                continue;
            // b takes a's place; a's far point now names b.
            const std::uint32_t farAPoint = endPoint[2 * ia + (aFrom ? 1 : 0)];
            const std::uint32_t farBPoint = endPoint[2 * ib + (bFrom ? 1 : 0)];
            b = {farA, farB, width};
            endPoint[2 * ib] = farAPoint;
            endPoint[2 * ib + 1] = farBPoint;
            gone[ia] = true;
            for (std::uint32_t k = first[farAPoint]; k < first[farAPoint] + count[farAPoint]; ++k)
                if (meeting[k] == ia)
                    meeting[k] = ib;
            count[p] = 0;
            joinedAny = true;
        }
    }
    std::vector<TrackSegment> joined;
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (!gone[i])
            joined.push_back(tracks[i]);
    return joined;
}

} // namespace

std::vector<TrackSegment> joinStraightRuns(std::vector<TrackSegment> tracks)
{
    tracks = shrinkKnots(tracks);
    dropTwins(tracks);
    return joinPairs(std::move(tracks));
}
