// How well copper is told from the rest of a scan by background picks, against the tolerances a
// user would otherwise have to guess, and what it costs against the exact-colour run. Boards are
// drawn in code (MaskedScan); the exit status is 0 whatever the figures are.

#include "BoardPicture.h"
#include "Conversions.h"
#include "MaskedScan.h"
#include "Measurement.h"
#include "ObjectBoards.h"
#include "RealBoards.h"
#include "colour/ColourMatcher.h"
#include "colour/PictureCopper.h"
#include "colour/RowMatcher.h"
#include "formats/PcbFormat.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

struct Score
{
    double found = 0;       // share of the true copper found
    double falseCopper = 0; // copper found where there is none, as a share of the true copper
};

Score scoreOf(const CopperRows &truth, const CopperRows &found)
{
    std::int64_t trueCount = 0, foundCount = 0, both = 0;
    for (int r = 0; r < truth.height(); ++r) {
        const auto expected = truth.row(r), got = found.row(r);
        for (const PixelRun &run : expected)
            trueCount += run.end - run.first;
        for (const PixelRun &run : got)
            foundCount += run.end - run.first;
        std::size_t i = 0, j = 0;
        while (i < expected.size() && j < got.size()) {
            both += std::max(0, std::min(expected[i].end, got[j].end) -
                                    std::max(expected[i].first, got[j].first));
            if (expected[i].end < got[j].end)
                ++i;
            else
                ++j;
        }
    }
    const double total = double(std::max<std::int64_t>(trueCount, 1));
    return {both / total, (foundCount - both) / total};
}

QString dumpFolder;  // --dump: where the scans and their differences go
bool noJpeg = false; // --no-jpeg: the scans as the scanner gives them

// The scan with false copper in red and missed copper in blue, and the scan itself.
void dumpDifference(const QString &name, const MaskedScan &scan, const CopperRows &found)
{
    QImage marked = scan.picture.convertToFormat(QImage::Format_RGB32);
    const auto paint = [&marked](const CopperRows &rows, QRgb colour, const CopperRows &except) {
        for (int r = 0; r < rows.height(); ++r) {
            auto *line = reinterpret_cast<QRgb *>(marked.scanLine(r));
            std::vector<bool> excluded(std::size_t(rows.width()));
            for (const PixelRun &run : except.row(r))
                std::fill(excluded.begin() + run.first, excluded.begin() + run.end, true);
            for (const PixelRun &run : rows.row(r))
                for (int x = run.first; x < run.end; ++x)
                    if (!excluded[std::size_t(x)])
                        line[x] = colour;
        }
    };
    paint(found, qRgb(255, 0, 0), scan.copper);
    paint(scan.copper, qRgb(0, 0, 255), found);
    QDir().mkpath(dumpFolder);
    scan.picture.save(QDir(dumpFolder).filePath(name + QStringLiteral("-scan.png")));
    marked.save(QDir(dumpFolder).filePath(name + QStringLiteral("-difference.png")));
}

Score scoreWith(const MaskedScan &scan, const QList<PickedColour> &copper,
                const QList<TraceColour> &background, const QString &dumpName = {})
{
    const ColourMatcher matcher(copper, background);
    const CopperRows found = *copperOfPicture(scan.picture, matcher);
    if (!dumpFolder.isEmpty() && !dumpName.isEmpty())
        dumpDifference(dumpName, scan, found);
    return scoreOf(scan.copper, found);
}

QString percent(double share)
{
    return QString::number(100 * share, 'f', 1) + QLatin1Char('%');
}

QString cell(const Score &score)
{
    return percent(score.found) + QStringLiteral(" / ") + percent(score.falseCopper);
}

bool meetsGoal(const Score &score)
{
    return score.found >= 0.95 && score.falseCopper <= 0.03;
}

const QString footprintRoot = QStringLiteral("/usr/share/kicad/footprints");

// A board of real footprints, `widthMm` wide at 600 dpi.
TrueBoard boardFor(std::uint64_t seed, double widthMm)
{
    RealBoardPlan plan;
    plan.widthMm = widthMm;
    plan.seed = seed;
    return realGeometryBoard(sampleFootprints(footprintRoot, seed), plan);
}

void printLine(const QString &text)
{
    std::printf("%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

struct Side
{
    QString name;
    std::uint64_t boardSeed;
    ScanLook look;
};

// Board sides with green mask: lighter over copper, exposed pads, silkscreen, drifting shades.
QList<Side> maskedSides()
{
    QList<Side> sides;
    sides.append({QStringLiteral("mask A top, tin"),
                  11,
                  {qRgb(28, 84, 46), qRgb(66, 132, 58), qRgb(198, 198, 192), qRgb(238, 238, 230),
                   0.03, 0.8, 0.12, QPoint(8, -5), 3, 85, 11}});
    sides.append({QStringLiteral("mask A bottom, tin"),
                  12,
                  {qRgb(24, 78, 40), qRgb(58, 124, 50), qRgb(205, 205, 200), qRgb(236, 236, 232),
                   0.03, 1.0, 0.08, QPoint(-6, 6), 3, 80, 12}});
    sides.append({QStringLiteral("mask B top, gold"),
                  13,
                  {qRgb(30, 90, 52), qRgb(74, 140, 64), qRgb(212, 176, 96), qRgb(240, 240, 236),
                   0.03, 0.8, 0.15, QPoint(6, 4), 3, 85, 13}});
    sides.append({QStringLiteral("mask B bottom, tin, low contrast"),
                  14,
                  {qRgb(22, 72, 44), qRgb(44, 104, 52), qRgb(196, 196, 190), qRgb(232, 232, 226),
                   0.03, 1.0, 0.12, QPoint(-5, -5), 3, 80, 14}});
    return sides;
}

// Boards without mask, the copper tinned or bare, on pale laminate.
QList<Side> bareSides()
{
    QList<Side> sides;
    sides.append({QStringLiteral("tinned"),
                  21,
                  {qRgb(200, 188, 136), qRgb(186, 186, 182), qRgb(186, 186, 182), 0, 0.03, 0.8,
                   0.12, QPoint(), 3, 85, 21}});
    sides.append({QStringLiteral("bare copper"),
                  22,
                  {qRgb(200, 188, 136), qRgb(196, 118, 76), qRgb(196, 118, 76), 0, 0.03, 0.8, 0.12,
                   QPoint(), 3, 85, 22}});
    return sides;
}

ScanLook lookOf(const Side &side)
{
    ScanLook look = side.look;
    if (noJpeg)
        look.jpegQuality = 0;
    return look;
}

void maskedBoards(double widthMm)
{
    printLine(QStringLiteral("\n== Masked boards of real footprints, %1 mm wide at 600 dpi: copper "
                             "found / false copper (of the true copper); goal >= 95 % / <= 3 %")
                  .arg(widthMm));
    printLine(QStringLiteral("%1 | %2 | %3 | tolerance only: -t 6 | -t 8 | -t 10 | -t 12")
                  .arg(QStringLiteral("side"), -34)
                  .arg(QStringLiteral("track+pad | mask"), -19)
                  .arg(QStringLiteral("| mask+silkscreen"), -19));
    int met = 0;
    for (const Side &side : maskedSides()) {
        const MaskedScan scan = makeMaskedScan(boardFor(side.boardSeed, widthMm), lookOf(side));
        const TraceColour track = colourAt(scan.picture, scan.onTrack.x(), scan.onTrack.y());
        const TraceColour pad = colourAt(scan.picture, scan.onPad.x(), scan.onPad.y());
        const TraceColour bare = colourAt(scan.picture, scan.onBare.x(), scan.onBare.y());
        const TraceColour silk =
            colourAt(scan.picture, scan.onSilkscreen.x(), scan.onSilkscreen.y());
        const Score threePicks = scoreWith(scan, {{track, 0}, {pad, 0}}, {bare});
        const Score withSilk = scoreWith(scan, {{track, 0}, {pad, 0}}, {bare, silk},
                                         QStringLiteral("mask-%1").arg(side.boardSeed));
        met += meetsGoal(withSilk);
        QStringList tolerances;
        for (const double t : {6.0, 8.0, 10.0, 12.0})
            tolerances.append(cell(scoreWith(scan, {{track, t}, {pad, t}}, {})));
        printLine(QStringLiteral("%1 | %2 | %3 | %4")
                      .arg(side.name, -34)
                      .arg(cell(threePicks), -17)
                      .arg(cell(withSilk), -17)
                      .arg(tolerances.join(QStringLiteral(" | "))));
    }
    printLine(QStringLiteral("sides meeting the goal with the silkscreen picked too: %1 of %2")
                  .arg(met)
                  .arg(maskedSides().size()));
}

void bareBoards(double widthMm)
{
    printLine(QStringLiteral("\n== Tinned and bare-copper boards: one copper pick + one background "
                             "pick against the best tolerance (most found less false)"));
    for (const Side &side : bareSides()) {
        const MaskedScan scan = makeMaskedScan(boardFor(side.boardSeed, widthMm), lookOf(side));
        const TraceColour track = colourAt(scan.picture, scan.onTrack.x(), scan.onTrack.y());
        const TraceColour bare = colourAt(scan.picture, scan.onBare.x(), scan.onBare.y());
        const Score picks =
            scoreWith(scan, {{track, 0}}, {bare}, QStringLiteral("bare-%1").arg(side.boardSeed));
        Score best;
        double bestTolerance = 0;
        for (double t = 2; t <= 40; t += 2) {
            const Score score = scoreWith(scan, {{track, t}}, {});
            if (score.found - score.falseCopper > best.found - best.falseCopper) {
                best = score;
                bestTolerance = t;
            }
        }
        printLine(QStringLiteral("%1 | picks %2 | best tolerance -t %3: %4 | %5")
                      .arg(side.name, -12)
                      .arg(cell(picks))
                      .arg(bestTolerance)
                      .arg(cell(best))
                      .arg(picks.found - picks.falseCopper >= best.found - best.falseCopper
                               ? QStringLiteral("picks at least as good")
                               : QStringLiteral("tolerance better")));
    }
}

void speed(int runs)
{
    printLine(QStringLiteral("\n== Speed on the dense A4 page (600 dpi), PCB tracks, threaded run, "
                             "median of %1; goal <= 1.5 x")
                  .arg(runs));
    const QImage page = BoardPicture::draw(BoardPicture::a4At600Dpi);
    const QList<TraceColour> copper = BoardPicture::copperColours();
    const QList<TraceColour> background{traceColourFromRgb(0xe8, 0xe4, 0xd8)};
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("page.pcb"));
    // Alternate the two, so that load from elsewhere on the machine falls on both alike.
    QList<Sample> exactSamples, pickedSamples;
    for (int k = 0; k < runs; ++k) {
        exactSamples.append(timeHere([&] { convertThreaded(page, copper, &pcbFormat(), out); }));
        pickedSamples.append(
            timeHere([&] { convertThreaded(page, copper, &pcbFormat(), out, background); }));
    }
    const Figures e = summarise(exactSamples), p = summarise(pickedSamples);
    printLine(QStringLiteral("exact colours            %1 s wall, %2 s cpu")
                  .arg(e.wall, 0, 'f', 2)
                  .arg(e.cpu, 0, 'f', 2));
    printLine(QStringLiteral("with a background pick   %1 s wall, %2 s cpu")
                  .arg(p.wall, 0, 'f', 2)
                  .arg(p.cpu, 0, 'f', 2));
    printLine(QStringLiteral("ratio                    %1 x wall, %2 x cpu")
                  .arg(p.wall / e.wall, 0, 'f', 2)
                  .arg(p.cpu / e.cpu, 0, 'f', 2));
    // Each pair of runs on its own too: how often the goal holds, and the spread.
    QList<double> wallRatios, cpuRatios;
    for (int k = 0; k < runs; ++k) {
        wallRatios.append(pickedSamples[k].wall / exactSamples[k].wall);
        cpuRatios.append(pickedSamples[k].cpu / exactSamples[k].cpu);
    }
    const auto spread = [](QList<double> ratios) {
        std::sort(ratios.begin(), ratios.end());
        const auto within =
            std::count_if(ratios.begin(), ratios.end(), [](double ratio) { return ratio <= 1.5; });
        return QStringLiteral("%1..%2 x, %3 of %4 within 1.5 x")
            .arg(ratios.first(), 0, 'f', 2)
            .arg(ratios.last(), 0, 'f', 2)
            .arg(within)
            .arg(ratios.size());
    };
    printLine(QStringLiteral("pair by pair             wall %1; cpu %2")
                  .arg(spread(wallRatios), spread(cpuRatios)));
}

// The labelling alone, on this thread: what the background picks cost without the shapes and
// the writing, which both runs share.
void labellingSpeed(int runs)
{
    const QImage page = BoardPicture::draw(BoardPicture::a4At600Dpi);
    const QList<TraceColour> copper = BoardPicture::copperColours();
    const QList<TraceColour> background{traceColourFromRgb(0xe8, 0xe4, 0xd8)};
    const auto labelAll = [&page](const ColourMatcher &matcher) {
        std::uint64_t copper = 0; // used, so that nothing is left out
        RowMatcher rows(page, matcher);
        for (int r = 0; r < page.height(); ++r)
            rows.forEachRun(r, [&copper](int first, int end, std::uint32_t) {
                copper += std::uint64_t(end - first);
            });
        return copper;
    };
    QList<Sample> exactLabels, pickedLabels;
    std::uint64_t exactCopper = 0, pickedCopper = 0;
    for (int k = 0; k < runs; ++k) {
        QList<PickedColour> exact;
        for (const TraceColour colour : copper)
            exact.append({colour, 0});
        exactLabels.append(timeHere([&] { exactCopper = labelAll(ColourMatcher(exact)); }));
        pickedLabels.append(
            timeHere([&] { pickedCopper = labelAll(ColourMatcher(exact, background)); }));
    }
    const Figures el = summarise(exactLabels), pl = summarise(pickedLabels);
    printLine(QStringLiteral("labelling alone, one thread: exact %1 s cpu, picks %2 s cpu, "
                             "%3 x (copper pixels %4 / %5)")
                  .arg(el.cpu, 0, 'f', 3)
                  .arg(pl.cpu, 0, 'f', 3)
                  .arg(pl.cpu / el.cpu, 0, 'f', 2)
                  .arg(exactCopper)
                  .arg(pickedCopper));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Scores copper told from background picks on boards drawn in code."));
    parser.addHelpOption();
    const QCommandLineOption quickOption(QStringLiteral("quick"),
                                         QStringLiteral("Smaller boards and one speed run."));
    const QCommandLineOption skipSpeedOption(QStringLiteral("no-speed"),
                                             QStringLiteral("Leave out the speed section."));
    const QCommandLineOption speedOnlyOption(QStringLiteral("speed-only"),
                                             QStringLiteral("Only the speed section."));
    const QCommandLineOption dumpOption(
        QStringLiteral("dump"),
        QStringLiteral("Write each board's scan and its differences (red: false copper, blue: "
                       "missed) as PNG files to the folder."),
        QStringLiteral("FOLDER"));
    const QCommandLineOption noJpegOption(QStringLiteral("no-jpeg"),
                                          QStringLiteral("Scans without the JPEG round trip."));
    const QCommandLineOption labellingOnlyOption(
        QStringLiteral("labelling-only"),
        QStringLiteral("Only the labelling of the dense page on one thread (for profiling)."));
    parser.addOptions({quickOption, skipSpeedOption, speedOnlyOption, labellingOnlyOption,
                       dumpOption, noJpegOption});
    parser.process(app);
    const bool quick = parser.isSet(quickOption);
    dumpFolder = parser.value(dumpOption);
    noJpeg = parser.isSet(noJpegOption);
    const double widthMm = quick ? 40 : 90;
    if (parser.isSet(labellingOnlyOption)) {
        labellingSpeed(quick ? 1 : 5);
        return 0;
    }
    if (!parser.isSet(speedOnlyOption)) {
        maskedBoards(widthMm);
        bareBoards(widthMm);
    }
    if (!parser.isSet(skipSpeedOption)) {
        speed(quick ? 1 : 9);
        labellingSpeed(quick ? 1 : 5);
    }
    return 0;
}
