// Measures two-sided conversion: on boards laid out from real footprints, with their bottom
// scanned turned and shifted, how many pads it locates, how many nets it gets exactly right,
// how many pairs of pads it joins rightly and how well it aligns the sides; and on two A4 sides
// at 600 dpi, the converter end to end against potrace on the two copper masks, and its peak
// memory against the two pictures. It reports; it does not judge: the exit status is 0 whatever
// the figures are.

#include "BoardFiles.h"
#include "ChildProcess.h"
#include "CopperGrid.h"
#include "ObjectBoards.h"
#include "RealBoards.h"
#include "SplitMix.h"
#include "TwoSidedArtwork.h"
#include "objects/UnionFind.h"
#include "sides/TwoSidedBoard.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineF>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace {

// The bottom under a board: a round ring on every hole, and tracks between holes near each other
// that keep clear of the other holes and of each other.
TrueBoard bottomUnder(const TrueBoard &top, std::uint64_t seed)
{
    TrueBoard bottom;
    bottom.width = top.width;
    bottom.height = top.height;
    for (const Pad &pad : top.pads)
        if (pad.drill > 0) {
            Pad ring = pad;
            ring.shape = PadShape::Round;
            ring.width = ring.height = std::min(pad.width, pad.height);
            bottom.pads.push_back(ring);
        }
    SplitMix random(seed);
    const double width = 12 * pixelsPerMil, clearance = 10 * pixelsPerMil;
    const auto clear = [&](QPointF a, QPointF b, std::size_t from, std::size_t to) {
        for (std::size_t i = 0; i < bottom.pads.size(); ++i) {
            const Pad &pad = bottom.pads[i];
            if (i != from && i != to &&
                distanceToSegment(pad.centre, a, b) < pad.width / 2 + width / 2 + clearance)
                return false;
        }
        for (const TrackSegment &t : bottom.tracks)
            for (const QPointF p : {t.from, t.to, a, b}) {
                const bool ours = p == a || p == b;
                const double d =
                    ours ? distanceToSegment(p, t.from, t.to) : distanceToSegment(p, a, b);
                if (d < width + clearance)
                    return false;
            }
        // Crossings: the ends on both sides of each other's line.
        for (const TrackSegment &t : bottom.tracks) {
            const auto side = [](QPointF o, QPointF d, QPointF p) {
                return (d.x() - o.x()) * (p.y() - o.y()) - (d.y() - o.y()) * (p.x() - o.x());
            };
            if (side(a, b, t.from) * side(a, b, t.to) < 0 &&
                side(t.from, t.to, a) * side(t.from, t.to, b) < 0)
                return false;
        }
        return true;
    };
    const std::size_t rings = bottom.pads.size();
    for (std::size_t i = 0; i < rings; ++i) {
        if (random.below(3) != 0)
            continue;
        const QPointF a = bottom.pads[i].centre;
        std::size_t best = rings;
        double bestDistance = 400;
        for (std::size_t j = 0; j < rings; ++j) {
            const double d = QLineF(a, bottom.pads[j].centre).length();
            if (j != i && d > 60 && d < bestDistance && clear(a, bottom.pads[j].centre, i, j)) {
                best = j;
                bestDistance = d;
            }
        }
        if (best < rings)
            bottom.tracks.push_back({a, bottom.pads[best].centre, width});
    }
    return bottom;
}

// The true nets of a two-sided artwork: the pads joined by the drawn copper of either side and
// through their holes. -1 for a pad no other pad joins.
std::vector<int> trueNets(const Artwork &art)
{
    int topCount = 0, bottomCount = 0;
    const CopperGrid top = CopperGrid(drawBoard(art.top)).areas(&topCount);
    const CopperGrid bottom = CopperGrid(drawBoard(art.bottom)).areas(&bottomCount);
    UnionFind sets(std::size_t(topCount + bottomCount + 2));
    std::vector<std::uint32_t> padArea;
    const auto areaAt = [](const CopperGrid &grid, QPointF p) {
        const int x = int(std::floor(p.x())), y = int(std::floor(p.y()));
        return grid.copper(x, y) ? grid.at(x, y) : 0;
    };
    for (const Pad &pad : art.top.pads) {
        // Halfway across the ring, or the middle of a surface pad.
        const QPointF at =
            pad.centre + QPointF((pad.drill / 2 + std::min(pad.width, pad.height) / 2) / 2, 0);
        const int t = areaAt(top, pad.drill > 0 ? at : pad.centre);
        const int b = pad.drill > 0 ? areaAt(bottom, at) : 0;
        const std::uint32_t key = t > 0 ? std::uint32_t(t) : std::uint32_t(topCount + 1 + b);
        if (t > 0 && b > 0)
            sets.join(std::uint32_t(t), std::uint32_t(topCount + 1 + b));
        padArea.push_back(key);
    }
    std::map<std::uint32_t, int> padsOf;
    for (const std::uint32_t key : padArea)
        ++padsOf[sets.root(key)];
    std::vector<int> nets;
    for (const std::uint32_t key : padArea)
        nets.push_back(padsOf[sets.root(key)] >= 2 ? int(sets.root(key)) : -1);
    return nets;
}

struct Quality
{
    int pads = 0, located = 0;
    int nets = 0, exactNets = 0;
    long truePairs = 0, truePairsJoined = 0;
    long writtenPairs = 0, writtenPairsTrue = 0;
    double rms = 0;
    int holes = 0;
    double seconds = 0;
    QString failure;

    void add(const Quality &q)
    {
        pads += q.pads, located += q.located, nets += q.nets, exactNets += q.exactNets;
        truePairs += q.truePairs, truePairsJoined += q.truePairsJoined;
        writtenPairs += q.writtenPairs, writtenPairsTrue += q.writtenPairsTrue;
        rms = std::max(rms, q.rms);
        seconds += q.seconds;
    }
};

// `flat`: both sides drawn exactly, instead of as noisy scans; `listMisses`: the pads not located
// and the nets not exact go to stderr.
Quality measureBoard(const Artwork &art, const SideTransform &truth, QSize scanSize,
                     std::uint64_t seed, bool flat, bool listMisses)
{
    Quality q;
    const std::vector<int> nets = trueNets(art);
    SideCopper top{flat ? drawBoard(art.top) : drawNoisyScan(art.top, seed), 600};
    SideCopper bottom{flat ? drawBoard(mirroredScan(art.bottom, truth, scanSize))
                           : drawNoisyScan(mirroredScan(art.bottom, truth, scanSize), seed + 1),
                      600};
    QElapsedTimer timer;
    timer.start();
    TwoSidedBoard board;
    try {
        board = buildTwoSidedBoard(std::move(top), std::move(bottom), {});
    } catch (const std::exception &error) {
        q.failure = QString::fromUtf8(error.what());
        return q;
    }
    q.seconds = timer.nsecsElapsed() / 1e9;
    q.holes = board.alignment ? board.alignment->holes : 0;

    // Each true pad's nearest found pad, within 3 px or 30 % of its size.
    struct Found
    {
        QPointF centre;
        int net;
        int truePad = -1;
    };
    std::vector<Found> found;
    for (std::size_t i = 0; i < board.top.pads.size(); ++i)
        found.push_back({board.top.pads[i].centre, board.topPadNets[i]});
    for (std::size_t i = 0; i < board.bottom.pads.size(); ++i)
        found.push_back({board.bottom.pads[i].centre, board.bottomPadNets[i]});
    std::vector<int> written(art.top.pads.size(), -2); // -2: not located
    for (std::size_t p = 0; p < art.top.pads.size(); ++p) {
        const Pad &pad = art.top.pads[p];
        const double reach = std::max(3.0, 0.3 * std::max(pad.width, pad.height));
        Found *nearest = nullptr;
        double nearestDistance = reach;
        for (Found &f : found) {
            const double d = QLineF(f.centre, pad.centre).length();
            if (d <= nearestDistance) {
                nearestDistance = d;
                nearest = &f;
            }
        }
        ++q.pads;
        if (!nearest) {
            if (listMisses)
                std::fprintf(
                    stderr,
                    "  missed %s pad at %.1f,%.1f  %.1f x %.1f px  drill %.1f  turned %.0f°\n",
                    pad.shape == PadShape::Round ? "round" : "rect", pad.centre.x(), pad.centre.y(),
                    pad.width, pad.height, pad.drill, pad.angleDegrees);
            continue;
        }
        ++q.located;
        nearest->truePad = int(p);
        written[p] = nearest->net;
    }
    // Nets: exact when the located pads share one written net that holds no pad of another net
    // (found pads that match no true pad are left out).
    std::map<int, std::vector<std::size_t>> padsOfNet;
    for (std::size_t p = 0; p < nets.size(); ++p)
        if (nets[p] >= 0)
            padsOfNet[nets[p]].push_back(p);
    std::map<int, std::vector<int>> foundOfWritten;
    for (const Found &f : found)
        if (f.net > 0)
            foundOfWritten[f.net].push_back(f.truePad);
    for (const auto &[net, pads] : padsOfNet) {
        ++q.nets;
        int shared = 0;
        bool exact = true;
        for (const std::size_t p : pads) {
            if (written[p] == -2)
                continue;
            if (written[p] <= 0 || (shared != 0 && written[p] != shared))
                exact = false;
            shared = written[p];
        }
        if (exact && shared > 0)
            for (const int truePad : foundOfWritten[shared])
                if (truePad >= 0 && nets[std::size_t(truePad)] != net)
                    exact = false;
        q.exactNets += exact && shared > 0;
        if (listMisses && !(exact && shared > 0)) {
            QStringList writtenNets;
            for (const std::size_t p : pads)
                if (written[p] != -2)
                    writtenNets.append(QString::number(written[p]));
            std::fprintf(stderr, "  net not exact: %zu pads, written %s\n", pads.size(),
                         qPrintable(writtenNets.join(',')));
        }
    }
    for (std::size_t a = 0; a < nets.size(); ++a)
        for (std::size_t b = a + 1; b < nets.size(); ++b) {
            if (written[a] == -2 || written[b] == -2)
                continue;
            const bool same = nets[a] >= 0 && nets[a] == nets[b];
            const bool joined = written[a] > 0 && written[a] == written[b];
            q.truePairs += same;
            q.truePairsJoined += same && joined;
            q.writtenPairs += joined;
            q.writtenPairsTrue += joined && same;
        }
    double sum = 0;
    int holes = 0;
    for (const Pad &pad : art.top.pads)
        if (pad.drill > 0) {
            const QPointF d = board.transform.map(truth.unmap(pad.centre)) - pad.centre;
            sum += d.x() * d.x() + d.y() * d.y();
            ++holes;
        }
    q.rms = std::sqrt(sum / std::max(holes, 1));
    return q;
}

double percent(long part, long whole)
{
    return whole > 0 ? 100.0 * double(part) / double(whole) : 0;
}

void printQuality(const QString &label, const Quality &q)
{
    if (!q.failure.isEmpty()) {
        std::printf("%-26s FAILED: %s\n", qPrintable(label), qPrintable(q.failure));
        return;
    }
    std::printf("%-26s pads %4d located %6.2f %%  nets %3d exact %6.2f %%  true pairs joined "
                "%6.2f %%  written pairs true %6.2f %%  RMS %.3f px  %5.2f s\n",
                qPrintable(label), q.pads, percent(q.located, q.pads), q.nets,
                percent(q.exactNets, q.nets), percent(q.truePairsJoined, q.truePairs),
                percent(q.writtenPairsTrue, q.writtenPairs), q.rms, q.seconds);
}

void measureQuality(const QString &footprints, int boards, bool flat, bool listMisses)
{
    std::printf("Quality: boards of real footprints at 600 dpi, both sides %s, the bottom turned "
                "and shifted\n",
                flat ? "drawn exactly" : "scanned (noisy)");
    std::printf("goals: located >= 97 %%, nets exact >= 95 %%, true pairs joined >= 98 %%, "
                "written pairs true >= 99.5 %%, RMS <= 0.5 px\n");
    const double turns[] = {3.2, -2.4, 1.3, -3.2, 2.0, -0.7};
    const QPointF shifts[] = {{40, -25}, {-30, 35}, {12, 40}, {-40, -40}, {25, 5}, {-8, 30}};
    Quality total;
    for (int i = 0; i < boards; ++i) {
        const auto seed = std::uint64_t(i + 1);
        RealBoardPlan plan;
        plan.seed = seed;
        plan.widthMm = 80;
        Artwork art;
        art.top = realGeometryBoard(sampleFootprints(footprints, seed), plan);
        art.bottom = bottomUnder(art.top, seed);
        const QSize scanSize(art.top.width + 200, art.top.height + 200);
        const SideTransform truth =
            trueTransform(turns[i % 6], 1 + 0.002 * (i % 3), shifts[i % 6], art.top, scanSize);
        const Quality q = measureBoard(art, truth, scanSize, 100 + seed, flat, listMisses);
        printQuality(QStringLiteral("board %1 (turned %2\u00b0)").arg(seed).arg(turns[i % 6]), q);
        if (q.failure.isEmpty())
            total.add(q);
    }
    printQuality(QStringLiteral("all boards"), total);
}

// Two A4 sides end to end in the converter against potrace on both copper masks, and the
// converter's peak memory against the two 24-bit pictures.
void measureSpeed(const QString &folder, int runs)
{
    const QSize a4(4960, 7016);
    Artwork art;
    art.top = realisticBoard(a4, 7);
    art.bottom = bottomUnder(art.top, 7);
    const QSize scanSize = a4;
    const SideTransform truth = trueTransform(-2.0, 1, {30, -20}, art.top, scanSize);
    const QString top = QDir(folder).filePath("sides-top.bmp");
    const QString bottom = QDir(folder).filePath("sides-bottom.bmp");
    std::fprintf(stderr, "measure_sides: drawing two A4 sides\n");
    pictureOf(drawBoard(art.top), false).save(top, "BMP");
    pictureOf(drawBoard(mirroredScan(art.bottom, truth, scanSize)), true).save(bottom, "BMP");
    const QList<TraceColour> copper{BoardFiles::realisticCopper};
    const QString topMask = BoardFiles::copperMask(top, copper);
    const QString bottomMask = BoardFiles::copperMask(bottom, copper);
    const QString log = QDir(folder).filePath("sides.log");

    std::fprintf(stderr, "measure_sides: converting\n");
    const Figures convert = repeat(runs, [&] {
        return runChild({QStringLiteral(OSTREL_CONVERT), "-q", "-c", "#C87533", "-x", "600", "-y",
                         "600", top, "--bottom", bottom, "--shapes", "objects",
                         QDir(folder).filePath("sides.kicad_pcb")},
                        log);
    });
    const QString potrace = QStandardPaths::findExecutable("potrace");
    Figures traced;
    if (!potrace.isEmpty()) {
        std::fprintf(stderr, "measure_sides: potrace\n");
        traced = repeat(runs, [&] {
            Sample both;
            for (const QString &mask : {topMask, bottomMask}) {
                const Sample one = runChild(
                    {potrace, "-b", "svg", "-o", QDir(folder).filePath("sides.svg"), mask}, log);
                both.wall += one.wall;
                both.cpu += one.cpu;
                both.failed = both.failed || one.failed;
            }
            return both;
        });
    }
    const double pictures = 2.0 * a4.width() * a4.height() * 3;
    std::printf("\nSpeed and memory: two A4 sides at 600 dpi (4960 x 7016), objects and nets end "
                "to end, %d run(s), median\n",
                runs);
    std::printf("ostrel-convert --bottom      %6.2f s (cpu %6.2f s)  peak %7.1f MB%s\n",
                convert.wall, convert.cpu, convert.peakKiB / 1024.0,
                convert.failures ? "  SOME RUNS FAILED" : "");
    if (potrace.isEmpty())
        std::printf("potrace                     not installed\n");
    else
        std::printf("potrace on the two masks    %6.2f s (cpu %6.2f s)\n", traced.wall, traced.cpu);
    if (!potrace.isEmpty() && traced.wall > 0)
        std::printf("end to end / potrace        %6.2f x   (goal <= 2.5 x)\n",
                    convert.wall / traced.wall);
    std::printf("peak / two 24-bit pictures  %6.2f x   (goal <= 2 x; the pictures %.1f MB)\n",
                convert.peakKiB * 1024.0 / pictures, pictures / 1e6);
}

} // namespace

int main(int argc, char *argv[])
{
    if (const auto status = runAsWatcher(argc, argv))
        return *status;
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Measures two-sided conversion: quality and speed.");
    parser.addHelpOption();
    parser.addOption({"boards", "boards of real footprints for the quality figures", "N", "6"});
    parser.addOption({"runs", "runs of the A4 conversion", "N", "3"});
    parser.addOption({"dir", "folder for the A4 pictures", "folder", "/tmp/ostrel-bench"});
    parser.addOption(
        {"footprints", "the KiCad footprint libraries", "folder", "/usr/share/kicad/footprints"});
    parser.addOption({"quality-only", "no A4 speed figures"});
    parser.addOption({"flat", "quality on exact drawings instead of noisy scans"});
    parser.addOption(
        {"misses", "lists the true pads not located and the nets not exact, on stderr"});
    parser.process(app);
    try {
        measureQuality(parser.value("footprints"), parser.value("boards").toInt(),
                       parser.isSet("flat"), parser.isSet("misses"));
    } catch (const std::runtime_error &error) {
        std::printf("quality: %s\n", error.what());
    }
    if (!parser.isSet("quality-only")) {
        QDir().mkpath(parser.value("dir"));
        measureSpeed(parser.value("dir"), std::max(1, parser.value("runs").toInt()));
    }
    return 0;
}
