// Measures object recognition on generated boards whose objects are known: how much of them it
// finds, how exactly, and how fast and in how much memory, on a flat drawing and on a noisy scan.
// It reports; it does not judge: the exit status is 0 whatever the figures are.

#include "BoardPicture.h"
#include "ObjectBoards.h"
#include "ObjectMetrics.h"
#include "RealBoards.h"
#include "objects/ArcGeometry.h"
#include "objects/BoardObjects.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <stdexcept>
#include <sys/resource.h>

namespace {

qint64 statusKiB(const char *field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    return 0;
}

// User and system time of this process (RUSAGE_SELF, all threads) or of its finished children.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Peak resident memory grown by the work, and its wall time in seconds.
struct Cost
{
    double seconds = 0;
    double cpuSeconds = 0; // all threads
    qint64 peakGrowthKiB = 0;
};

BoardObjects recogniseMeasured(const CopperRows &copper, const RecognitionSettings &settings,
                               Cost &cost)
{
    malloc_trim(0);
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5"); // resets the peak resident size
    clear.close();
    const qint64 before = statusKiB("VmRSS:");
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    BoardObjects objects = recogniseObjects(copper, settings);
    cost.seconds = timer.nsecsElapsed() / 1e9;
    cost.cpuSeconds = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    cost.peakGrowthKiB = statusKiB("VmHWM:") - before;
    return objects;
}

bool listingMisses = false;
int pictureScale = 1; // the picture's pixels for one of the board's

void drawPicture(const QString &path, const CopperRows &copper, const BoardObjects &found,
                 QRect crop)
{
    QImage image(crop.size() * pictureScale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(pictureScale, pictureScale);
    painter.translate(-crop.topLeft());
    auto fill = [&](const CopperRows &rows, QColor colour) {
        for (int r = crop.top(); r <= crop.bottom() && r < rows.height(); ++r)
            for (const PixelRun &run : rows.row(r))
                if (run.end > crop.left() && run.first <= crop.right())
                    painter.fillRect(QRect(run.first, r, run.end - run.first, 1), colour);
    };
    fill(copper, QColor(200, 200, 200));
    fill(found.pours, QColor(230, 200, 120));
    fill(found.rest, QColor(120, 200, 120));
    painter.setRenderHint(QPainter::Antialiasing);
    std::vector<TrackSegment> tracks = found.tracks;
    for (const TrackArc &arc : found.arcs)
        for (const TrackSegment &piece : arcPieces(arc, 0.1))
            tracks.push_back(piece);
    for (const TrackSegment &t : tracks) {
        painter.setPen(QPen(QColor(255, 0, 0, 90), t.width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(t.from, t.to);
        QPen centreLine(Qt::darkRed, 1);
        centreLine.setCosmetic(true);
        painter.setPen(centreLine);
        painter.drawLine(t.from, t.to);
    }
    for (const Pad &p : found.pads) {
        QPen outline(p.via ? Qt::magenta : Qt::blue, 1.5);
        outline.setCosmetic(true);
        painter.setPen(outline);
        painter.setBrush(Qt::NoBrush);
        // Drawn about its centre, turned with it.
        painter.save();
        painter.translate(p.centre);
        painter.rotate(p.angleDegrees);
        const QRectF box(-p.width / 2, -p.height / 2, p.width, p.height);
        if (p.shape == PadShape::Rect)
            painter.drawRect(box);
        else if (p.shape == PadShape::Round)
            painter.drawEllipse(box);
        else
            painter.drawRoundedRect(box, std::min(p.width, p.height) / 2,
                                    std::min(p.width, p.height) / 2);
        if (p.drill > 0)
            painter.drawEllipse(QPointF(), p.drill / 2, p.drill / 2);
        painter.restore();
    }
    painter.end();
    image.save(path);
}

// Each true pad no found pad matches, with the found pad nearest to it; then each found pad that
// matches none.
void listMisses(const TrueBoard &truth, const BoardObjects &found)
{
    auto describe = [](const Pad &pad) {
        static const char *const shapes[] = {"round", "rect", "oblong"};
        return QStringLiteral("%1 %2 x %3 at (%4, %5) turned %6 drill %7")
            .arg(QLatin1String(shapes[int(pad.shape)]))
            .arg(pad.width, 0, 'f', 1)
            .arg(pad.height, 0, 'f', 1)
            .arg(pad.centre.x(), 0, 'f', 1)
            .arg(pad.centre.y(), 0, 'f', 1)
            .arg(pad.angleDegrees, 0, 'f', 0)
            .arg(pad.drill, 0, 'f', 1);
    };
    for (const Pad &t : truth.pads) {
        const Pad *nearest = nullptr;
        double distance = HUGE_VAL;
        bool matched = false;
        for (const Pad &f : found.pads) {
            matched = matched || padMatches(t, f);
            const double d = std::hypot(f.centre.x() - t.centre.x(), f.centre.y() - t.centre.y());
            if (d < distance) {
                distance = d;
                nearest = &f;
            }
        }
        if (matched)
            continue;
        std::printf("  missed %s; nearest %s\n", qPrintable(describe(t)),
                    nearest && distance < std::max(t.width, t.height)
                        ? qPrintable(describe(*nearest))
                        : "none");
    }
    for (const Pad &f : found.pads)
        if (std::none_of(truth.pads.begin(), truth.pads.end(),
                         [&](const Pad &t) { return padMatches(t, f); }))
            std::printf("  extra %s\n", qPrintable(describe(f)));
}

Cost report(const char *label, const TrueBoard &truth, const CopperRows &copper,
            const RecognitionSettings &settings, const QString &picture, QRect crop,
            ObjectScores *scored = nullptr)
{
    Cost cost;
    const BoardObjects found = recogniseMeasured(copper, settings, cost);
    const ObjectScores scores = scoreObjects(truth, copper, found);
    if (scored)
        *scored = scores;
    if (listingMisses)
        listMisses(truth, found);
    // Without true objects only the overlap and the counts say anything.
    const QString figures =
        truth.tracks.empty() && truth.pads.empty()
            ? QStringLiteral("%1 tracks, %8 arcs, %2 pads, %3 rest pieces, %7 pours for %4 runs "
                             "(1 per %5); overlap %6")
                  .arg(found.tracks.size())
                  .arg(found.pads.size())
                  .arg(scores.restPieces)
                  .arg(scores.runs)
                  .arg(double(scores.runs) / double(std::max<std::size_t>(1, scores.objects)), 0,
                       'f', 1)
                  .arg(scores.overlap, 0, 'f', 4)
                  .arg(scores.pourPieces)
                  .arg(found.arcs.size())
            : scores.summary() + QStringLiteral("; %1 arcs").arg(found.arcs.size());
    std::printf("%-14s %6.3f s (cpu %6.3f s)  peak +%6.1f MiB  %s\n", label, cost.seconds,
                cost.cpuSeconds, cost.peakGrowthKiB / 1024.0, qPrintable(figures));
    std::fflush(stdout);
    if (!picture.isEmpty())
        drawPicture(picture, copper, found,
                    crop.isEmpty() ? QRect(0, 0, copper.width(), copper.height()) : crop);
    return cost;
}

CopperRows copperOf(const QImage &picture)
{
    QList<QRgb> copper;
    for (const TraceColour colour : BoardPicture::copperColours())
        copper.append(qRgb(redOf(colour), greenOf(colour), blueOf(colour)));
    CopperRows rows(picture.width());
    for (int y = 0; y < picture.height(); ++y) {
        const uchar *line = picture.constScanLine(y);
        for (int x = 0; x < picture.width();) {
            auto isCopper = [&](int at) {
                return copper.contains(qRgb(line[3 * at + 2], line[3 * at + 1], line[3 * at]));
            };
            if (!isCopper(x)) {
                ++x;
                continue;
            }
            const int first = x;
            while (x < picture.width() && isCopper(x))
                ++x;
            rows.addRun({first, x});
        }
        rows.endRow();
    }
    return rows;
}

// potrace on the same copper, as the yardstick for time: the machine is shared, so the CPU times
// are compared, measured in the same minute.
void timePotrace(const CopperRows &copper, const Cost &recognition)
{
    const QString potrace = QStandardPaths::findExecutable("potrace");
    if (potrace.isEmpty()) {
        std::printf("potrace        not installed\n");
        return;
    }
    QTemporaryDir dir;
    const QString pbm = dir.filePath("copper.pbm");
    {
        QFile file(pbm);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(
            QStringLiteral("P4\n%1 %2\n").arg(copper.width()).arg(copper.height()).toLatin1());
        const int stride = (copper.width() + 7) / 8;
        QByteArray row(stride, 0);
        for (int r = 0; r < copper.height(); ++r) {
            row.fill(0);
            for (const PixelRun &run : copper.row(r))
                for (int c = run.first; c < run.end; ++c)
                    row[c / 8] = char(uchar(row[c / 8]) | (0x80 >> (c % 8)));
            file.write(row);
        }
    }
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QProcess::execute(potrace, {"-b", "svg", "-o", dir.filePath("out.svg"), pbm});
    const double cpu = cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    std::printf("potrace        %6.3f s (cpu %6.3f s) on the same copper; recognition / potrace: "
                "cpu %.2f, wall %.2f\n",
                timer.nsecsElapsed() / 1e9, cpu, recognition.cpuSeconds / std::max(cpu, 1e-3),
                recognition.seconds / std::max(timer.nsecsElapsed() / 1e9, 1e-3));
}

// The figures of several boards as one: shares weighted by what they are shares of.
class Totals
{
public:
    void add(const ObjectScores &s, const Cost &cost)
    {
        m_trackLength += s.trackLength;
        m_trackFound += s.trackFound * s.trackLength;
        m_curveLength += s.curveLength;
        m_curveFound += s.curveFound * s.curveLength;
        m_foundLength += s.foundLength;
        m_onObjects += s.foundOnObjects * s.foundLength;
        m_inPours += s.foundInPours * s.foundLength;
        m_pourPads += s.truePourPads;
        m_pourPadsFound += s.pourPadsFound * s.truePourPads;
        m_parts += s.trueParts;
        m_partsWhole += s.partsWhole * s.trueParts;
        m_partPads += s.truePartPads;
        m_partPadsGrouped += s.partPadsGrouped * s.truePartPads;
        m_truePads += s.truePads;
        m_padsFound += s.padsFound * s.truePads;
        m_foundPads += s.foundPads;
        m_padsReal += s.padsReal * s.foundPads;
        m_surface += s.trueSurfacePads;
        m_surfaceFound += s.surfacePadsFound * s.trueSurfacePads;
        m_drilled += s.trueDrilledPads;
        m_drilledFound += s.drilledPadsFound * s.trueDrilledPads;
        m_overlapLow = m_boards == 0 ? s.overlap : std::min(m_overlapLow, s.overlap);
        m_overlapSum += s.overlap;
        m_objects += double(s.objects);
        m_trueObjects += double(s.trueObjects);
        m_seconds += cost.seconds;
        m_slowest = std::max(m_slowest, cost.seconds);
        ++m_boards;
    }
    void print(const char *label) const
    {
        if (m_boards == 0)
            return;
        auto share = [](double part, double whole) { return whole > 0 ? 100 * part / whole : 100; };
        std::printf(
            "%-14s %d boards: tracks found %.1f %%, real %.1f %%; pads found %.1f %% (SMD "
            "%.1f %% of %d, drilled %.1f %% of %d), real %.1f %%; IoU mean %.4f, lowest "
            "%.4f; objects %.2f x the true; %.3f s a board, slowest %.3f s; tracks in pours "
            "%.1f %%, pads in pours found %.1f %% of %d; parts whole %.1f %% of %d, their pads "
            "grouped %.1f %%; curves found as arcs %.1f %%\n",
            label, m_boards, share(m_trackFound, m_trackLength), share(m_onObjects, m_foundLength),
            share(m_padsFound, m_truePads), share(m_surfaceFound, m_surface), int(m_surface),
            share(m_drilledFound, m_drilled), int(m_drilled), share(m_padsReal, m_foundPads),
            m_overlapSum / m_boards, m_overlapLow,
            m_trueObjects > 0 ? m_objects / m_trueObjects : 0.0, m_seconds / m_boards, m_slowest,
            share(m_inPours, m_foundLength), share(m_pourPadsFound, m_pourPads), int(m_pourPads),
            share(m_partsWhole, m_parts), int(m_parts), share(m_partPadsGrouped, m_partPads),
            share(m_curveFound, m_curveLength));
    }

private:
    double m_trackLength = 0, m_trackFound = 0, m_foundLength = 0, m_onObjects = 0;
    double m_curveLength = 0, m_curveFound = 0;
    double m_truePads = 0, m_padsFound = 0, m_foundPads = 0, m_padsReal = 0;
    double m_surface = 0, m_surfaceFound = 0, m_drilled = 0, m_drilledFound = 0;
    double m_inPours = 0, m_pourPads = 0, m_pourPadsFound = 0;
    double m_parts = 0, m_partsWhole = 0, m_partPads = 0, m_partPadsGrouped = 0;
    double m_overlapLow = 0, m_overlapSum = 0, m_objects = 0, m_trueObjects = 0;
    double m_seconds = 0, m_slowest = 0;
    int m_boards = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Measures object recognition on generated boards.");
    parser.addHelpOption();
    parser.addOption({"board",
                      "sample (small board), a4 (realistic A4 page), dense (the "
                      "benchmark's A4 picture), real (boards of real footprints at 600 and 1200 "
                      "dpi) or all (default)",
                      "name", "all"});
    parser.addOption({"threads", "threads for the recognition", "n", "2"});
    parser.addOption({"picture", "draws the last board's result into this PNG", "file"});
    parser.addOption({"crop", "part of the board to draw: x,y,width,height", "rect"});
    parser.addOption({"potrace", "times potrace on each board too"});
    parser.addOption({"footprints", "the KiCad footprint libraries for the real boards", "folder",
                      "/usr/share/kicad/footprints"});
    parser.addOption({"seeds", "how many real boards, each at every resolution", "n", "3"});
    parser.addOption({"misses", "lists the true pads not found"});
    parser.addOption({"scale", "enlarges the picture this many times", "n", "1"});
    parser.addOption({"dpi", "the real boards' resolutions", "list", "600,1200"});
    parser.process(app);

    RecognitionSettings settings;
    settings.threads = parser.value("threads").toInt();
    listingMisses = parser.isSet("misses");
    pictureScale = std::max(1, parser.value("scale").toInt());
    const QString board = parser.value("board");
    const QString picture = parser.value("picture");
    QRect crop;
    if (const QStringList parts = parser.value("crop").split(','); parts.size() == 4)
        crop = QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());

    std::map<QString, Totals> totals;
    auto measure = [&](const QString &name, const TrueBoard &truth,
                       const RecognitionSettings &at = RecognitionSettings()) {
        RecognitionSettings used = at;
        used.threads = settings.threads;
        ObjectScores scores;
        const CopperRows flat = drawBoard(truth);
        const Cost cost =
            report(qPrintable(name + " flat"), truth, flat, used, picture, crop, &scores);
        totals[QStringLiteral("flat")].add(scores, cost);
        if (parser.isSet("potrace"))
            timePotrace(flat, cost);
        const CopperRows noisy = drawNoisyScan(truth, 17);
        const Cost noisyCost = report(
            qPrintable(name + " noisy"), truth, noisy, used,
            picture.isEmpty() ? QString() : picture.chopped(4) + "-noisy.png", crop, &scores);
        totals[QStringLiteral("noisy")].add(scores, noisyCost);
    };
    if (board == "sample" || board == "all")
        measure("sample", sampleBoard());
    if (board == "a4" || board == "all")
        measure("a4", realisticBoard(BoardPicture::a4At600Dpi, 5));
    if (board == "real" || board == "all") {
        totals.clear();
        const int seeds = parser.value("seeds").toInt();
        for (int seed = 1; seed <= seeds; ++seed)
            for (const QString &resolution : parser.value("dpi").split(',')) {
                const double dpi = resolution.toDouble();
                std::vector<Footprint> parts;
                try {
                    parts = sampleFootprints(parser.value("footprints"), std::uint64_t(seed));
                } catch (const std::exception &e) {
                    std::fprintf(stderr, "measure_objects: %s\n", e.what());
                    return 1;
                }
                RealBoardPlan plan;
                plan.dotsPerInch = dpi;
                plan.seed = std::uint64_t(seed);
                const TrueBoard truth = realGeometryBoard(parts, plan);
                RecognitionSettings at;
                at.dotsPerInch = dpi;
                measure(QStringLiteral("real%1@%2").arg(seed).arg(dpi), truth, at);
            }
        totals[QStringLiteral("flat")].print("real flat");
        totals[QStringLiteral("noisy")].print("real noisy");
    }
    if (board == "dense" || board == "all") {
        const CopperRows copper = copperOf(BoardPicture::draw(BoardPicture::a4At600Dpi));
        TrueBoard unknown;
        unknown.width = copper.width();
        unknown.height = copper.height();
        const Cost cost = report("dense", unknown, copper, settings, picture, crop);
        if (parser.isSet("potrace"))
            timePotrace(copper, cost);
    }
    return 0;
}
