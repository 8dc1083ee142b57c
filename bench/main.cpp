// Measures ostrel-convert and its parts on dense board-like pictures and prints one table.
// It reports; it does not judge: the exit status is 0 whatever the figures are.

#include "BoardFiles.h"
#include "BoardPicture.h"
#include "ChildProcess.h"
#include "Conversions.h"
#include "IoFloor.h"
#include "Measurement.h"
#include "PictureLoads.h"
#include "ReportTable.h"
#include "formats/AscFormat.h"
#include "formats/PcbFormat.h"
#include "picture/PictureLoader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <optional>
#include <vector>

namespace {

struct Options
{
    bool quick = false;
    QString folder;
    std::optional<int> runs; // instead of each size's default
    QString convert;
    QString potrace;
    // Only the shapes sections, for these kinds; empty for the whole benchmark.
    QList<ShapeKind> shapesOnly;
};

struct PictureSize
{
    QString label;
    QSize size;
    int defaultRuns;
};

const PictureSize quarter{QStringLiteral("1/4 A4"), {2480, 3508}, 5};
const PictureSize a4{QStringLiteral("A4"), BoardPicture::a4At600Dpi, 5};
const PictureSize fourTimes{QStringLiteral("4x A4"), {9920, 14032}, 3};

// The figures the ratios are made of, per picture size.
struct SizeFigures
{
    Figures convert[2]; // ostrel-convert end to end, PCB and ASC
    Figures run[2];
    Figures baseline[2];
    Figures warmBaseline[2]; // its buffer already in memory
    Figures floor[2];
    Figures syncedFloor[2]; // the floor with fdatasync, as QSaveFile has it
    Figures loader;
    qint64 outputBytes[2] = {0, 0};
    qint64 pictureBytes = 0;
};

// The loader on one kind of picture file against Qt's reader alone on the same file.
struct KindFigures
{
    QString name;
    Figures loader; // time in this process, peak memory of a child
    Figures qt;
    qint64 tinyPeakKiB = 0; // a child loading a tiny picture of the kind: libraries and the like
};

// The two track formats, in the order of SizeFigures' arrays.
const QList<const OutputFormat *> &trackFormats()
{
    static const QList<const OutputFormat *> formats{&pcbFormat(), &ascFormat()};
    return formats;
}

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB");
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readLine()).section(QLatin1Char(' '), 0, 2);
}

std::optional<double> ratio(const Figures &numerator, const Figures &denominator)
{
    if (numerator.runs == 0 || denominator.runs == 0 || denominator.wall <= 0)
        return std::nullopt;
    return numerator.wall / denominator.wall;
}

// A picture the shapes are measured on, with its copper colours.
struct BoardInput
{
    QString label; // as the table's size column shows it
    QString path;
    QList<TraceColour> copper;
    int runs = 1;
    qint64 pictureBytes = 0; // at 24 bits
};

// One format and shape kind end to end, with what it wrote.
struct ShapeFigures
{
    const OutputFormat *format = nullptr;
    ShapeKind kind = ShapeKind::Tracks;
    Figures convert;
    qint64 bytes = 0;
    qint64 shapes = 0;     // as the converter counts them: tracks, rectangles or polygons
    bool smooth = false;   // --outline smooth
    qint64 operations = 0; // Gerber: the moves and draws (D01, D02), the outlines' corners
};

class Benchmark
{
public:
    explicit Benchmark(Options options) : m_options(std::move(options)) {}

    QString run();

private:
    QString file(const QString &name) const { return QDir(m_options.folder).filePath(name); }
    int runsFor(const PictureSize &size) const { return m_options.runs.value_or(size.defaultRuns); }
    static void progress(const QString &text);

    SizeFigures measureSize(const PictureSize &size);
    // `extra` arguments go before the files; a run that is not quiet logs what it wrote.
    Figures measureConvert(const QString &picture, const QList<TraceColour> &colours,
                           const OutputFormat *format, const QString &output, int runs,
                           const QStringList &extra = {}, bool quiet = true);
    Figures measureRun(const QImage &picture, const QList<TraceColour> &colours,
                       const OutputFormat *format, const QString &output, int runs);
    // With warmBuffer, one buffer serves every run and is filled once before them.
    Figures measureBaseline(const QImage &picture, const QList<TraceColour> &colours,
                            const OutputFormat *format, const QString &output, int runs,
                            bool warmBuffer, ConversionResult *result);
    void measureColours(const PictureSize &size, const SizeFigures &four);
    void measurePictureKinds(const PictureSize &size);
    Figures measurePotrace(const BoardInput &board);
    // The corners of potrace's polygons (GeoJSON, no curves) on the board's copper mask.
    qint64 potraceCorners(const BoardInput &board);
    Figures measureTolerance(const PictureSize &size, const SizeFigures &exact);
    BoardInput denseBoard(const PictureSize &size) const;
    BoardInput realisticBoard(const PictureSize &size, bool noisy) const;
    // Every format with every kind it holds; with `kinds`, only those kinds.
    QList<ShapeFigures> measureShapes(const BoardInput &board, const QList<ShapeKind> &kinds = {});
    void addShapeRatios(const BoardInput &board, const QList<ShapeFigures> &shapes,
                        const Figures &potrace, const QList<ShapeFigures> &fourTimesShapes = {},
                        qint64 potraceCorners = 0);
    void addRatios(const std::map<QString, SizeFigures> &sizes, const PictureSize &reference,
                   const Figures &potrace);
    // The shapes sections alone: the dense page and the realistic boards with potrace on each.
    void runShapes();
    QString header(const QString &loadBefore) const;

    Options m_options;
    ReportTable m_table;
    QList<TraceColour> m_copper = BoardPicture::copperColours();
    QList<KindFigures> m_kinds;
    Figures m_tolerance;
    std::optional<double> m_colourGrowthConvert, m_colourGrowthRun;
    QString m_identityNote;
};

void Benchmark::progress(const QString &text)
{
    std::fprintf(stderr, "ostrel-bench: %s\n", qPrintable(text));
}

Figures Benchmark::measureConvert(const QString &picture, const QList<TraceColour> &colours,
                                  const OutputFormat *format, const QString &output, int runs,
                                  const QStringList &extra, bool quiet)
{
    QStringList command = {m_options.convert};
    if (quiet)
        command << QStringLiteral("-q");
    command << extra;
    for (const TraceColour colour : colours)
        command << QStringLiteral("-c") << QString::number(colour);
    command << QStringLiteral("-f") << format->name;
    command << QStringLiteral("-x") << QStringLiteral("600") << QStringLiteral("-y")
            << QStringLiteral("600") << picture << output;
    const QString log = file(QStringLiteral("convert.log"));
    return repeat(runs, [&] { return runChild(command, log); });
}

Figures Benchmark::measureRun(const QImage &picture, const QList<TraceColour> &colours,
                              const OutputFormat *format, const QString &output, int runs)
{
    return repeat(runs, [&] {
        ConversionResult result;
        Sample sample =
            timeHere([&] { result = convertThreaded(picture, colours, format, output); });
        sample.failed = !result.error.isEmpty();
        return sample;
    });
}

Figures Benchmark::measureBaseline(const QImage &picture, const QList<TraceColour> &colours,
                                   const OutputFormat *format, const QString &output, int runs,
                                   bool warmBuffer, ConversionResult *result)
{
    std::string kept;
    if (warmBuffer)
        convertSingleThreaded(picture, colours, format, output, kept);
    return repeat(runs, [&] {
        std::string fresh;
        std::string &buffer = warmBuffer ? kept : fresh;
        Sample sample = timeHere(
            [&] { *result = convertSingleThreaded(picture, colours, format, output, buffer); });
        sample.failed = !result->error.isEmpty();
        return sample;
    });
}

SizeFigures Benchmark::measureSize(const PictureSize &size)
{
    const int runs = runsFor(size);
    const QString sizeText =
        QStringLiteral("%1 %2x%3").arg(size.label).arg(size.size.width()).arg(size.size.height());
    progress(QStringLiteral("picture %1").arg(sizeText));
    const QString path = BoardFiles::bitmap(m_options.folder, size.size);
    SizeFigures figures;
    figures.pictureBytes = qint64(size.size.width()) * size.size.height() * 3;
    IoFloor::readWhole(path); // every figure is taken with the picture file in the page cache

    m_table.addSection(QStringLiteral("%1: %2 (24-bit %3, file %4)")
                           .arg(sizeText, QFileInfo(path).fileName(),
                                megabytes(figures.pictureBytes),
                                megabytes(QFileInfo(path).size())));
    progress(QStringLiteral("loader"));
    figures.loader = repeat(runs, [&] { return timeHere([&] { (void)loadPicture(path); }); });
    m_table.addMeasurement(QStringLiteral("loader alone (loadPicture)"), size.label,
                           figures.loader);

    const QImage picture = loadPicture(path);
    for (int f = 0; f < 2; ++f) {
        const OutputFormat *format = trackFormats()[f];
        const QString name = format->name;
        const QString ext = QLatin1Char('.') + format->extensions.first();

        progress(QStringLiteral("ostrel-convert %1").arg(name));
        const QString converted = file(QStringLiteral("convert") + ext);
        figures.convert[f] = measureConvert(path, m_copper, format, converted, runs);
        figures.outputBytes[f] = QFileInfo(converted).size();

        progress(QStringLiteral("run alone %1").arg(name));
        figures.run[f] =
            measureRun(picture, m_copper, format, file(QStringLiteral("run") + ext), runs);

        progress(QStringLiteral("single-thread baseline %1").arg(name));
        ConversionResult baseline;
        figures.baseline[f] =
            measureBaseline(picture, m_copper, format, file(QStringLiteral("baseline") + ext), runs,
                            false, &baseline);
        figures.warmBaseline[f] =
            measureBaseline(picture, m_copper, format, file(QStringLiteral("baseline") + ext), runs,
                            true, &baseline);

        progress(QStringLiteral("I/O floor %1").arg(name));
        const std::string output(std::size_t(baseline.bytes), 'x');
        const QString floorFile = file(QStringLiteral("floor") + ext);
        for (const bool sync : {false, true}) {
            (sync ? figures.syncedFloor : figures.floor)[f] = repeat(runs, [&] {
                QString error;
                Sample sample = timeHere([&] {
                    IoFloor::readWhole(path);
                    error = IoFloor::writeWhole(floorFile, output, sync);
                });
                sample.failed = !error.isEmpty();
                return sample;
            });
        }

        QString sizeNote;
        if (figures.outputBytes[f] != baseline.bytes)
            sizeNote = QStringLiteral("; ostrel-convert wrote %1 bytes, the baseline %2")
                           .arg(figures.outputBytes[f])
                           .arg(baseline.bytes);
        m_table.addMeasurement(QStringLiteral("ostrel-convert end to end %1").arg(name), size.label,
                               figures.convert[f],
                               QStringLiteral("4 colours, %1 segments, output %2%3")
                                   .arg(baseline.segments)
                                   .arg(megabytes(figures.outputBytes[f]), sizeNote));
        m_table.addMeasurement(QStringLiteral("run alone %1 (threads, hand-overs)").arg(name),
                               size.label, figures.run[f]);
        m_table.addMeasurement(QStringLiteral("single-thread baseline %1").arg(name), size.label,
                               figures.baseline[f],
                               QStringLiteral("one std::string grown from empty, one write()"));
        m_table.addMeasurement(QStringLiteral("single-thread baseline %1, warm").arg(name),
                               size.label, figures.warmBaseline[f],
                               QStringLiteral("the same with the buffer's memory reused"));
        m_table.addMeasurement(QStringLiteral("I/O floor %1").arg(name), size.label,
                               figures.floor[f],
                               QStringLiteral("read picture into huge-page memory + write %1")
                                   .arg(megabytes(baseline.bytes)));
        m_table.addMeasurement(
            QStringLiteral("I/O floor %1 + fdatasync").arg(name), size.label,
            figures.syncedFloor[f],
            QStringLiteral("the same, then fdatasync as QSaveFile::commit does"));
    }
    return figures;
}

void Benchmark::measureColours(const PictureSize &size, const SizeFigures &four)
{
    const int runs = runsFor(size);
    const QString path = BoardFiles::bitmap(m_options.folder, size.size);
    const QImage picture = loadPicture(path);
    const QList<TraceColour> noise = BoardPicture::noiseColours().mid(0, 4);
    m_table.addSection(QStringLiteral("%1, PCB, by number of colours (8 = the 4 copper colours + "
                                      "4 noise colours present as scattered pixels)")
                           .arg(size.label));
    Figures convertOne, runOne, convertEight, runEight;
    for (const int count : {1, 2, 4, 8}) {
        const QList<TraceColour> colours = count <= 4 ? m_copper.mid(0, count) : m_copper + noise;
        Figures convert = four.convert[0], run = four.run[0], baseline = four.baseline[0];
        if (count != 4) {
            progress(QStringLiteral("%1 colour(s)").arg(count));
            const QString suffix = QStringLiteral("-c%1.pcb").arg(count);
            convert = measureConvert(path, colours, &pcbFormat(),
                                     file(QStringLiteral("convert") + suffix), runs);
            run = measureRun(picture, colours, &pcbFormat(), file(QStringLiteral("run") + suffix),
                             runs);
            ConversionResult result;
            baseline =
                measureBaseline(picture, colours, &pcbFormat(),
                                file(QStringLiteral("baseline") + suffix), runs, false, &result);
        }
        const QString label = QStringLiteral("%1 colour%2").arg(count).arg(count > 1 ? "s" : "");
        m_table.addMeasurement(QStringLiteral("ostrel-convert end to end, ") + label, size.label,
                               convert);
        m_table.addMeasurement(QStringLiteral("run alone, ") + label, size.label, run);
        m_table.addMeasurement(QStringLiteral("single-thread baseline, ") + label, size.label,
                               baseline);
        if (count == 1) {
            convertOne = convert;
            runOne = run;
        } else if (count == 8) {
            convertEight = convert;
            runEight = run;
        }
    }
    m_colourGrowthConvert = ratio(convertEight, convertOne);
    m_colourGrowthRun = ratio(runEight, runOne);

    // With one colour there is no interleaving: the threaded run must give the baseline's bytes.
    QFile threaded(file(QStringLiteral("run-c1.pcb")));
    QFile single(file(QStringLiteral("baseline-c1.pcb")));
    const bool same = threaded.open(QIODevice::ReadOnly) && single.open(QIODevice::ReadOnly) &&
                      threaded.readAll() == single.readAll();
    m_identityNote = same ? QStringLiteral("one-colour run and baseline files are byte-identical")
                          : QStringLiteral("ONE-COLOUR RUN AND BASELINE FILES DIFFER");
}

void Benchmark::measurePictureKinds(const PictureSize &size)
{
    const int runs = runsFor(size);
    const int childRuns = std::min(runs, 2); // the peak hardly varies
    m_table.addSection(QStringLiteral("%1, the same page as TIFF (LZW), PNG and JPEG (quality 90): "
                                      "loadPictureFile against Qt's reader alone "
                                      "(QImageReader::read, 32 bits per pixel); times in this "
                                      "process, peak memory in a child process")
                           .arg(size.label));
    const QString log = file(QStringLiteral("load.log"));
    const auto peakKiB = [&](bool withQt, const QString &path, int count) {
        return repeat(count,
                      [&] { return runChild(PictureLoads::childCommand(withQt, path), log); })
            .peakKiB;
    };
    for (const auto &[name, extension] :
         {std::pair{"TIFF", "tif"}, std::pair{"PNG", "png"}, std::pair{"JPEG", "jpg"}}) {
        progress(QStringLiteral("loading %1").arg(QLatin1String(name)));
        const QString ext = QString::fromLatin1(extension);
        const QString path = BoardFiles::picture(m_options.folder, size.size, ext);
        const QString tiny = BoardFiles::picture(m_options.folder, QSize(64, 90), ext);
        IoFloor::readWhole(path);
        KindFigures kind;
        kind.name = QString::fromLatin1(name);
        kind.loader = repeat(runs, [&] { return timeHere([&] { (void)loadPictureFile(path); }); });
        kind.qt =
            repeat(runs, [&] { return timeHere([&] { (void)PictureLoads::readWithQt(path); }); });
        kind.loader.peakKiB = peakKiB(false, path, childRuns);
        kind.qt.peakKiB = peakKiB(true, path, childRuns);
        kind.tinyPeakKiB = peakKiB(false, tiny, 1);
        m_table.addMeasurement(QStringLiteral("load %1 (loadPictureFile)").arg(kind.name),
                               size.label, kind.loader,
                               QStringLiteral("file %1; a 64 x 90 %2 peaks at %3 MiB")
                                   .arg(megabytes(QFileInfo(path).size()), kind.name)
                                   .arg(double(kind.tinyPeakKiB) / 1024, 0, 'f', 0));
        m_table.addMeasurement(QStringLiteral("Qt reader alone %1").arg(kind.name), size.label,
                               kind.qt);
        m_kinds.append(kind);
    }
}

Figures Benchmark::measurePotrace(const BoardInput &board)
{
    const QString mask = BoardFiles::copperMask(board.path, board.copper);
    m_table.addSection(QStringLiteral("%1, potrace on the same picture as a 1-bit copper mask "
                                      "(%2), SVG backend, about as fast as its fastest (xfig)")
                           .arg(board.label, QFileInfo(mask).fileName()));
    if (m_options.potrace.isEmpty()) {
        m_table.addNote(QStringLiteral("potrace"), board.label,
                        QStringLiteral("not installed (Debian package potrace)"));
        return {};
    }
    progress(QStringLiteral("potrace on %1").arg(board.label));
    IoFloor::readWhole(mask);
    const QString svg = file(QStringLiteral("potrace.svg"));
    const Figures figures = repeat(board.runs, [&] {
        return runChild({m_options.potrace, QStringLiteral("-b"), QStringLiteral("svg"),
                         QStringLiteral("-o"), svg, mask},
                        file(QStringLiteral("potrace.log")));
    });
    m_table.addMeasurement(QStringLiteral("potrace -b svg"), board.label, figures,
                           QStringLiteral("output %1").arg(megabytes(QFileInfo(svg).size())));
    return figures;
}

qint64 Benchmark::potraceCorners(const BoardInput &board)
{
    if (m_options.potrace.isEmpty())
        return 0;
    progress(QStringLiteral("potrace's polygons on %1").arg(board.label));
    const QString json = file(QStringLiteral("potrace.json"));
    runChild({m_options.potrace, QStringLiteral("-b"), QStringLiteral("geojson"),
              QStringLiteral("-a"), QStringLiteral("0"), QStringLiteral("-o"), json,
              BoardFiles::copperMask(board.path, board.copper)},
             file(QStringLiteral("potrace.log")));
    // Each ring of points ends with its first one again: its corners are the commas between
    // its points, where a comma follows an array of numbers.
    QFile written(json);
    if (!written.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = written.readAll();
    qint64 corners = 0;
    std::vector<bool> holdsArrays; // of each open array
    bool afterPoint = false;
    for (const char c : text) {
        if (c == '[') {
            if (!holdsArrays.empty())
                holdsArrays.back() = true;
            holdsArrays.push_back(false);
        } else if (c == ']' && !holdsArrays.empty()) {
            afterPoint = !holdsArrays.back();
            holdsArrays.pop_back();
            continue;
        } else if (c == ',') {
            corners += afterPoint;
        }
        if (c != ' ' && c != '\n')
            afterPoint = false;
    }
    return corners;
}

BoardInput Benchmark::denseBoard(const PictureSize &size) const
{
    return {size.label, BoardFiles::bitmap(m_options.folder, size.size), m_copper, runsFor(size),
            qint64(size.size.width()) * size.size.height() * 3};
}

BoardInput Benchmark::realisticBoard(const PictureSize &size, bool noisy) const
{
    return {QStringLiteral("%1 real%2").arg(size.label, QLatin1String(noisy ? " noisy" : "")),
            BoardFiles::realisticBitmap(m_options.folder, size.size, noisy),
            {BoardFiles::realisticCopper},
            runsFor(size),
            qint64(size.size.width()) * size.size.height() * 3};
}

void Benchmark::addRatios(const std::map<QString, SizeFigures> &sizes, const PictureSize &reference,
                          const Figures &potrace)
{
    const SizeFigures &at = sizes.at(reference.label);
    m_table.addSection(QStringLiteral("ratios at %1, 4 colours (columns: value, target, verdict)")
                           .arg(reference.label));
    m_table.addRatio(QStringLiteral("end to end PCB / potrace"), ratio(at.convert[0], potrace),
                     0.25);
    m_table.addRatio(QStringLiteral("end to end PCB / I/O floor"),
                     ratio(at.convert[0], at.floor[0]), 6);
    m_table.addRatio(QStringLiteral("end to end ASC / I/O floor"),
                     ratio(at.convert[1], at.floor[1]), 6);
    m_table.addRatio(QStringLiteral("end to end PCB / I/O floor + fdatasync"),
                     ratio(at.convert[0], at.syncedFloor[0]), std::nullopt,
                     QStringLiteral("the converter syncs its output before renaming it"));
    m_table.addRatio(QStringLiteral("end to end ASC / I/O floor + fdatasync"),
                     ratio(at.convert[1], at.syncedFloor[1]));
    m_table.addRatio(QStringLiteral("run / baseline PCB"), ratio(at.run[0], at.baseline[0]), 1.2);
    m_table.addRatio(QStringLiteral("run / baseline ASC"), ratio(at.run[1], at.baseline[1]), 1.2);
    m_table.addRatio(QStringLiteral("run / warm baseline PCB"),
                     ratio(at.run[0], at.warmBaseline[0]), std::nullopt,
                     QStringLiteral("threads and hand-overs against pure single-thread work"));
    m_table.addRatio(QStringLiteral("run / warm baseline ASC"),
                     ratio(at.run[1], at.warmBaseline[1]));
    m_table.addRatio(QStringLiteral("ASC / PCB end to end"), ratio(at.convert[1], at.convert[0]),
                     1.3);
    m_table.addRatio(QStringLiteral("ASC / PCB run alone"), ratio(at.run[1], at.run[0]), 1.3);
    for (int f = 0; f < 2; ++f)
        m_table.addRatio(QStringLiteral("peak memory %1 / picture 24-bit size")
                             .arg(QLatin1String(f == 0 ? "PCB" : "ASC")),
                         at.convert[f].runs > 0
                             ? std::optional<double>(double(at.convert[f].peakKiB) * 1024 /
                                                     double(at.pictureBytes))
                             : std::nullopt,
                         1.5);
    for (const KindFigures &kind : m_kinds) {
        m_table.addRatio(QStringLiteral("load %1 / Qt reader alone").arg(kind.name),
                         ratio(kind.loader, kind.qt), 1.5);
        const auto ofPicture = [&](qint64 kiB) {
            return kind.loader.runs > 0 && kiB > 0
                       ? std::optional<double>(double(kiB) * 1024 / double(at.pictureBytes))
                       : std::nullopt;
        };
        m_table.addRatio(QStringLiteral("load %1 peak memory / picture 24-bit size").arg(kind.name),
                         ofPicture(kind.loader.peakKiB), 1.5,
                         QStringLiteral("Qt reader alone: %1")
                             .arg(ofPicture(kind.qt.peakKiB).value_or(0), 0, 'f', 2));
        m_table.addRatio(
            QStringLiteral("load %1 peak above a tiny %1 / picture 24-bit size").arg(kind.name),
            ofPicture(kind.loader.peakKiB - kind.tinyPeakKiB), std::nullopt,
            QStringLiteral("the loader's own memory, without the process's libraries"));
    }
    m_table.addRatio(QStringLiteral("loader / end to end PCB"), ratio(at.loader, at.convert[0]),
                     std::nullopt, QStringLiteral("share of the loader"));
    if (sizes.count(a4.label) && sizes.count(fourTimes.label)) {
        const SizeFigures &one = sizes.at(a4.label), &four = sizes.at(fourTimes.label);
        m_table.addRatio(QStringLiteral("4x / 1x end to end PCB"),
                         ratio(four.convert[0], one.convert[0]), 4.4);
        m_table.addRatio(QStringLiteral("4x / 1x run alone PCB"), ratio(four.run[0], one.run[0]),
                         4.4);
        m_table.addRatio(QStringLiteral("4x / 1x loader"), ratio(four.loader, one.loader), 4.4);
    }
    if (sizes.count(quarter.label) && sizes.count(a4.label))
        m_table.addRatio(QStringLiteral("1x / (1/4) end to end PCB"),
                         ratio(sizes.at(a4.label).convert[0], sizes.at(quarter.label).convert[0]),
                         4.4);
    m_table.addRatio(QStringLiteral("8 / 1 colours end to end PCB"), m_colourGrowthConvert,
                     std::nullopt, QStringLiteral("linear would be 8 at most"));
    m_table.addRatio(QStringLiteral("8 / 1 colours run alone PCB"), m_colourGrowthRun, std::nullopt,
                     m_identityNote);
}

Figures Benchmark::measureTolerance(const PictureSize &size, const SizeFigures &exact)
{
    const QString path = BoardFiles::bitmap(m_options.folder, size.size);
    m_table.addSection(QStringLiteral("%1, PCB, 4 colours each with a tolerance of delta E 15 "
                                      "(against the exact colours above)")
                           .arg(size.label));
    progress(QStringLiteral("tolerance 15"));
    const QString output = file(QStringLiteral("tolerance.pcb"));
    const Figures figures = measureConvert(path, m_copper, &pcbFormat(), output, runsFor(size),
                                           {QStringLiteral("-t"), QStringLiteral("15")});
    m_table.addMeasurement(
        QStringLiteral("ostrel-convert end to end PCB, tolerance 15"), size.label, figures,
        QStringLiteral("output %1 (exact colours: %2)")
            .arg(megabytes(QFileInfo(output).size()), megabytes(exact.outputBytes[0])));
    return figures;
}

QList<ShapeFigures> Benchmark::measureShapes(const BoardInput &board, const QList<ShapeKind> &kinds)
{
    m_table.addSection(QStringLiteral("%1: %2, every format with the shapes it holds (objects: "
                                      "what the converter says it wrote)")
                           .arg(board.label, QFileInfo(board.path).fileName()));
    IoFloor::readWhole(board.path);
    QList<ShapeFigures> all;
    for (const OutputFormat *format : outputFormats()) {
        for (const ShapeKind kind : format->shapes) {
            if (!kinds.isEmpty() && !kinds.contains(kind))
                continue;
            const bool mayBeSmooth = format->holds(ShapeKind::Polygons) &&
                                     (kind == ShapeKind::Polygons || kind == ShapeKind::Objects);
            for (const bool smooth : {false, true}) {
                if (smooth && !mayBeSmooth)
                    continue;
                ShapeFigures shape{format, kind, {}, 0, 0, smooth, 0};
                const QString name = QStringLiteral("%1 %2%3").arg(
                    format->name, shapeKindName(kind), QLatin1String(smooth ? " smooth" : ""));
                progress(QStringLiteral("%1 on %2").arg(name, board.label));
                const QString output =
                    file(QStringLiteral("shapes-%1%2.%3")
                             .arg(shapeKindName(kind), QLatin1String(smooth ? "-smooth" : ""),
                                  format->extensions.first()));
                QStringList extra{QStringLiteral("--shapes"), shapeKindName(kind)};
                if (smooth)
                    extra << QStringLiteral("--outline") << QStringLiteral("smooth");
                shape.convert = measureConvert(board.path, board.copper, format, output, board.runs,
                                               extra, false);
                shape.bytes = QFileInfo(output).size();
                if (format->name == QLatin1String("GBR")) {
                    QFile gerber(output);
                    if (gerber.open(QIODevice::ReadOnly)) {
                        const QByteArray text = gerber.readAll();
                        shape.operations = text.count("D01*") + text.count("D02*");
                    }
                }
                QFile written(file(QStringLiteral("convert.log")));
                if (written.open(QIODevice::ReadOnly)) {
                    static const QRegularExpression wrote(QStringLiteral("wrote (\\d+) "));
                    const auto match = wrote.match(QString::fromUtf8(written.readAll()));
                    shape.shapes = match.hasMatch() ? match.captured(1).toLongLong() : 0;
                }
                m_table.addMeasurement(QStringLiteral("ostrel-convert end to end ") + name,
                                       board.label, shape.convert,
                                       QStringLiteral("%1 %2, output %3")
                                           .arg(shape.shapes)
                                           .arg(shapeKindName(kind), megabytes(shape.bytes)));
                all.append(shape);
            }
        }
    }
    return all;
}

void Benchmark::addShapeRatios(const BoardInput &board, const QList<ShapeFigures> &shapes,
                               const Figures &potrace, const QList<ShapeFigures> &fourTimesShapes,
                               qint64 potraceCorners)
{
    m_table.addSection(QStringLiteral("ratios on %1 for shapes").arg(board.label));
    const auto find = [](const QList<ShapeFigures> &list, const OutputFormat *format,
                         ShapeKind kind, bool smooth = false) -> const ShapeFigures * {
        for (const ShapeFigures &shape : list)
            if (shape.format == format && shape.kind == kind && shape.smooth == smooth)
                return &shape;
        return nullptr;
    };
    const ShapeFigures *pcbTracks = find(shapes, &pcbFormat(), ShapeKind::Tracks);
    for (const ShapeFigures &shape : shapes) {
        const QString name =
            QStringLiteral("%1 %2%3").arg(shape.format->name, shapeKindName(shape.kind),
                                          QLatin1String(shape.smooth ? " smooth" : ""));
        const auto ofPicture = shape.convert.runs > 0
                                   ? std::optional<double>(double(shape.convert.peakKiB) * 1024 /
                                                           double(board.pictureBytes))
                                   : std::nullopt;
        m_table.addRatio(QStringLiteral("peak memory %1 / picture 24-bit size").arg(name),
                         ofPicture, shape.kind == ShapeKind::Objects ? 2.0 : 1.5);
        const ShapeFigures *tracks = find(shapes, shape.format, ShapeKind::Tracks);
        switch (shape.kind) {
        case ShapeKind::Tracks:
            break;
        case ShapeKind::Rects:
            if (tracks)
                m_table.addRatio(
                    QStringLiteral("%1 / its tracks end to end").arg(name),
                    ratio(shape.convert, tracks->convert), 1.0,
                    QStringLiteral("%1 rectangles for %2 tracks (%3 of them)")
                        .arg(shape.shapes)
                        .arg(tracks->shapes)
                        .arg(double(shape.shapes) / double(std::max<qint64>(tracks->shapes, 1)), 0,
                             'f', 3));
            break;
        case ShapeKind::Polygons:
            m_table.addRatio(QStringLiteral("%1 end to end / potrace").arg(name),
                             ratio(shape.convert, potrace), 0.25);
            if (pcbTracks && pcbTracks->bytes > 0)
                m_table.addRatio(QStringLiteral("%1 output / PCB track file").arg(name),
                                 double(shape.bytes) / double(pcbTracks->bytes), 0.05,
                                 QStringLiteral("%1 polygons").arg(shape.shapes));
            if (shape.operations > 0 && potraceCorners > 0)
                m_table.addRatio(
                    QStringLiteral("%1 D01/D02 / potrace's polygon corners").arg(name),
                    double(shape.operations) / double(potraceCorners),
                    shape.smooth ? std::optional<double>(1.1) : std::nullopt,
                    QStringLiteral("%1 against %2").arg(shape.operations).arg(potraceCorners));
            break;
        case ShapeKind::Objects:
            m_table.addRatio(QStringLiteral("%1 end to end / potrace").arg(name),
                             ratio(shape.convert, potrace), 1.0);
            if (pcbTracks && pcbTracks->shapes > 0)
                m_table.addRatio(QStringLiteral("%1 objects / PCB tracks").arg(name),
                                 double(shape.shapes) / double(pcbTracks->shapes), 1.0 / 30,
                                 QStringLiteral("%1 objects for %2 tracks")
                                     .arg(shape.shapes)
                                     .arg(pcbTracks->shapes));
            break;
        }
    }
    for (const ShapeFigures &four : fourTimesShapes)
        if (const ShapeFigures *one = find(shapes, four.format, four.kind, four.smooth))
            m_table.addRatio(QStringLiteral("4x / 1x end to end %1 %2%3")
                                 .arg(four.format->name, shapeKindName(four.kind),
                                      QLatin1String(four.smooth ? " smooth" : "")),
                             ratio(four.convert, one->convert), 4.4);
}

QString Benchmark::run()
{
    QDir().mkpath(m_options.folder);
    const QString loadBefore = loadAverage();
    if (!m_options.shapesOnly.isEmpty()) {
        runShapes();
        return header(loadBefore) + m_table.text();
    }
    const QList<PictureSize> sizes =
        m_options.quick ? QList<PictureSize>{quarter} : QList<PictureSize>{quarter, a4, fourTimes};
    const PictureSize &reference = m_options.quick ? quarter : a4;

    std::map<QString, SizeFigures> figures;
    for (const PictureSize &size : sizes)
        figures[size.label] = measureSize(size);
    measureColours(reference, figures[reference.label]);
    measurePictureKinds(reference);
    m_tolerance = measureTolerance(reference, figures[reference.label]);
    const BoardInput dense = denseBoard(reference);
    const QList<ShapeFigures> denseShapes = measureShapes(dense);
    QList<ShapeFigures> fourTimesShapes;
    if (!m_options.quick)
        fourTimesShapes = measureShapes(denseBoard(fourTimes), {ShapeKind::Polygons});
    const Figures potrace = measurePotrace(dense);
    const qint64 densePotraceCorners = potraceCorners(dense);
    QList<std::tuple<BoardInput, QList<ShapeFigures>, Figures, qint64>> realistic;
    for (const bool noisy : {false, true}) {
        const BoardInput board = realisticBoard(reference, noisy);
        const QList<ShapeFigures> shapes = measureShapes(board);
        realistic.append({board, shapes, measurePotrace(board), potraceCorners(board)});
    }
    addRatios(figures, reference, potrace);
    m_table.addSection(QStringLiteral("ratio at %1 for a tolerance").arg(reference.label));
    m_table.addRatio(QStringLiteral("tolerance 15 / exact colours end to end PCB"),
                     ratio(m_tolerance, figures[reference.label].convert[0]), 1.5);
    addShapeRatios(dense, denseShapes, potrace, fourTimesShapes, densePotraceCorners);
    for (const auto &[board, shapes, boardPotrace, corners] : realistic)
        addShapeRatios(board, shapes, boardPotrace, {}, corners);
    return header(loadBefore) + m_table.text();
}

void Benchmark::runShapes()
{
    const PictureSize &reference = m_options.quick ? quarter : a4;
    QList<std::tuple<BoardInput, QList<ShapeFigures>, Figures, qint64>> boards;
    for (const BoardInput &board : {denseBoard(reference), realisticBoard(reference, false),
                                    realisticBoard(reference, true)}) {
        const QList<ShapeFigures> shapes = measureShapes(board, m_options.shapesOnly);
        boards.append({board, shapes, measurePotrace(board), potraceCorners(board)});
    }
    for (const auto &[board, shapes, potrace, corners] : boards)
        addShapeRatios(board, shapes, potrace, {}, corners);
}

QString Benchmark::header(const QString &loadBefore) const
{
    return QStringLiteral("Ostrel benchmark: board picture v%1, 4 copper colours, 600 x 600 dpi, "
                          "medians; files in %2\n"
                          "%3 cores; load average before %4, after %5 (other work on the machine "
                          "shows in the wall times; cpu s = user + system of all threads)\n")
        .arg(BoardPicture::version)
        .arg(m_options.folder)
        .arg(QThread::idealThreadCount())
        .arg(loadBefore, loadAverage());
}

Options parseOptions(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Times ostrel-convert and its parts on generated board pictures."));
    parser.addHelpOption();
    const QCommandLineOption quick(
        QStringLiteral("quick"),
        QStringLiteral("1/4 A4 picture only, one run of each unless --runs."));
    const QCommandLineOption dir(QStringLiteral("dir"),
                                 QStringLiteral("Folder for pictures and outputs (default %1).")
                                     .arg(QDir::temp().filePath(QStringLiteral("ostrel-bench"))),
                                 QStringLiteral("DIR"));
    const QCommandLineOption runs(QStringLiteral("runs"),
                                  QStringLiteral("Runs of each measurement (default 5, 3 at 4x)."),
                                  QStringLiteral("N"));
    const QCommandLineOption convert(QStringLiteral("convert"),
                                     QStringLiteral("The ostrel-convert to time."),
                                     QStringLiteral("PATH"), QStringLiteral(OSTREL_CONVERT));
    const QCommandLineOption shapes(
        QStringLiteral("shapes"),
        QStringLiteral("Only the shapes sections (the dense page and the realistic boards, with "
                       "potrace on each) for these kinds, comma-separated: tracks, rects, "
                       "polygons, objects, or all. Objects bring the tracks they are counted "
                       "against."),
        QStringLiteral("KINDS"));
    parser.addOptions({quick, dir, runs, convert, shapes});
    parser.process(app);

    Options options;
    options.quick = parser.isSet(quick);
    options.folder = parser.isSet(dir) ? parser.value(dir)
                                       : QDir::temp().filePath(QStringLiteral("ostrel-bench"));
    options.folder = QFileInfo(options.folder).absoluteFilePath();
    if (parser.isSet(runs)) {
        bool ok = false;
        const int value = parser.value(runs).toInt(&ok);
        if (!ok || value < 1)
            parser.showHelp(2);
        options.runs = value;
    }
    if (options.quick && !options.runs)
        options.runs = 1;
    if (parser.isSet(shapes)) {
        const QList<ShapeKind> all{ShapeKind::Tracks, ShapeKind::Rects, ShapeKind::Polygons,
                                   ShapeKind::Objects};
        for (const QString &name : parser.value(shapes).split(QLatin1Char(','))) {
            bool known = false;
            for (const ShapeKind kind : all)
                if (name == QLatin1String("all") || name == shapeKindName(kind)) {
                    if (!options.shapesOnly.contains(kind))
                        options.shapesOnly.append(kind);
                    known = true;
                }
            if (!known)
                parser.showHelp(2);
        }
        if (options.shapesOnly.contains(ShapeKind::Objects) &&
            !options.shapesOnly.contains(ShapeKind::Tracks))
            options.shapesOnly.append(ShapeKind::Tracks);
    }
    options.convert = parser.value(convert);
    options.potrace = QStandardPaths::findExecutable(QStringLiteral("potrace"));
    return options;
}

} // namespace

int main(int argc, char *argv[])
{
    if (const auto status = runAsWatcher(argc, argv))
        return *status;
    if (const auto status = PictureLoads::runAsChild(argc, argv))
        return *status;
    // glibc raises its mmap threshold after a large block is freed, so a repeated measurement
    // would reuse memory already faulted in. A fixed threshold gives every large block fresh
    // pages, as a new process gets them.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ostrel-bench"));
    const Options options = parseOptions(app);
    try {
        const QString table = Benchmark(options).run();
        std::fputs(qPrintable(table), stdout);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "ostrel-bench: %s\n", error.what());
    }
    return 0;
}
