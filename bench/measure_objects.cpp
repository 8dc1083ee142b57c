// Measures object recognition on generated boards whose objects are known: how much of them it
// finds, how exactly, and how fast and in how much memory, on a flat drawing and on a noisy scan.
// It reports; it does not judge: the exit status is 0 whatever the figures are.

#include "BoardPicture.h"
#include "ObjectBoards.h"
#include "ObjectMetrics.h"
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
#include <cstdio>
#include <malloc.h>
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

void drawPicture(const QString &path, const CopperRows &copper, const BoardObjects &found,
                 QRect crop)
{
    QImage image(crop.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int r = crop.top(); r <= crop.bottom() && r < copper.height(); ++r)
        for (const PixelRun &run : copper.row(r))
            for (int c = std::max(run.first, crop.left()); c < std::min(run.end, crop.right() + 1);
                 ++c)
                image.setPixel(c - crop.left(), r - crop.top(), qRgb(200, 200, 200));
    for (int r = crop.top(); r <= crop.bottom() && r < found.rest.height(); ++r)
        for (const PixelRun &run : found.rest.row(r))
            for (int c = std::max(run.first, crop.left()); c < std::min(run.end, crop.right() + 1);
                 ++c)
                image.setPixel(c - crop.left(), r - crop.top(), qRgb(120, 200, 120));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-crop.topLeft());
    for (const TrackSegment &t : found.tracks) {
        painter.setPen(QPen(QColor(255, 0, 0, 90), t.width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(t.from, t.to);
        painter.setPen(QPen(Qt::darkRed, 1));
        painter.drawLine(t.from, t.to);
    }
    for (const Pad &p : found.pads) {
        painter.setPen(QPen(p.via ? Qt::magenta : Qt::blue, 1.5));
        painter.setBrush(Qt::NoBrush);
        const QRectF box(p.centre.x() - p.width / 2, p.centre.y() - p.height / 2, p.width,
                         p.height);
        if (p.shape == PadShape::Rect)
            painter.drawRect(box);
        else if (p.shape == PadShape::Round)
            painter.drawEllipse(box);
        else
            painter.drawRoundedRect(box, std::min(p.width, p.height) / 2,
                                    std::min(p.width, p.height) / 2);
        if (p.drill > 0)
            painter.drawEllipse(p.centre, p.drill / 2, p.drill / 2);
    }
    painter.end();
    image.save(path);
}

Cost report(const char *label, const TrueBoard &truth, const CopperRows &copper,
            const RecognitionSettings &settings, const QString &picture, QRect crop)
{
    Cost cost;
    const BoardObjects found = recogniseMeasured(copper, settings, cost);
    const ObjectScores scores = scoreObjects(truth, copper, found);
    // Without true objects only the overlap and the counts say anything.
    const QString figures =
        truth.tracks.empty() && truth.pads.empty()
            ? QStringLiteral("%1 tracks, %2 pads, %3 rest pieces for %4 runs (1 per %5); overlap "
                             "%6")
                  .arg(found.tracks.size())
                  .arg(found.pads.size())
                  .arg(scores.restPieces)
                  .arg(scores.runs)
                  .arg(double(scores.runs) / double(std::max<std::size_t>(1, scores.objects)), 0,
                       'f', 1)
                  .arg(scores.overlap, 0, 'f', 4)
            : scores.summary();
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Measures object recognition on generated boards.");
    parser.addHelpOption();
    parser.addOption({"board",
                      "sample (small board), a4 (realistic A4 page), dense (the "
                      "benchmark's A4 picture) or all (default)",
                      "name", "all"});
    parser.addOption({"threads", "threads for the recognition", "n", "2"});
    parser.addOption({"picture", "draws the last board's result into this PNG", "file"});
    parser.addOption({"crop", "part of the board to draw: x,y,width,height", "rect"});
    parser.addOption({"potrace", "times potrace on each board too"});
    parser.process(app);

    RecognitionSettings settings;
    settings.threads = parser.value("threads").toInt();
    const QString board = parser.value("board");
    const QString picture = parser.value("picture");
    QRect crop;
    if (const QStringList parts = parser.value("crop").split(','); parts.size() == 4)
        crop = QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());

    auto measure = [&](const QString &name, const TrueBoard &truth) {
        const CopperRows flat = drawBoard(truth);
        const Cost cost = report(qPrintable(name + " flat"), truth, flat, settings, picture, crop);
        if (parser.isSet("potrace"))
            timePotrace(flat, cost);
        const CopperRows noisy = drawNoisyScan(truth, 17);
        report(qPrintable(name + " noisy"), truth, noisy, settings,
               picture.isEmpty() ? QString() : picture.chopped(4) + "-noisy.png", crop);
    };
    if (board == "sample" || board == "all")
        measure("sample", sampleBoard());
    if (board == "a4" || board == "all")
        measure("a4", realisticBoard(BoardPicture::a4At600Dpi, 5));
    if (board == "dense" || board == "all") {
        const CopperRows copper = copperOf(BoardPicture::draw(BoardPicture::a4At600Dpi));
        const Cost cost =
            report("dense", TrueBoard{copper.width(), copper.height(), {}, {}, {}, {}}, copper,
                   settings, QString(), crop);
        if (parser.isSet("potrace"))
            timePotrace(copper, cost);
    }
    return 0;
}
