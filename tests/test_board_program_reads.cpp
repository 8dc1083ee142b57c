#include "ObjectBoards.h"
#include "PictureMaker.h"
#include "TwoSidedArtwork.h"
#include "objects/ArcGeometry.h"
#include "objects/ObjectRaster.h"
#include "objects/RunComponents.h"

#include <QFile>
#include <QLineF>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>

namespace {

const QString python = QStringLiteral("/usr/bin/python3"); // Debian's, which has pcbnew
const QString tools = QStringLiteral(OSTREL_TEST_TOOLS);

// Copper pixels are '#' (pure red) and 'o' (pure green), both picked; '.' is board.
const QMap<char, TraceColour> palette{{'o', 0x00ff00}};
const QStringList copperColours{"-c", "255", "-c", "65280"};

// Areas with holes, an island in a hole with a hole of its own, pixels that meet only at a
// corner (copper and board), areas of two colours, and copper on every edge of the picture.
const QByteArrayList shapesPicture{
    "#########.o#", "#.......#..o", "#.ooooo.#.#.", "#.o...o.##..", "#.o.#.o.#..#",
    "#.o...o.#.##", "#.ooooo.#...", "#.......#o.#", "####oo###.#o",
};

// Half the pixels copper, at random: many holes, islands and corners.
QByteArrayList randomPicture()
{
    QRandomGenerator random(17);
    QByteArrayList rows;
    for (int r = 0; r < 24; ++r) {
        QByteArray row;
        for (int c = 0; c < 40; ++c)
            row += "##o..."[random.bounded(6)];
        rows.append(row);
    }
    return rows;
}

// One area whose outline has 400 corners: writers that format long contours in parts join them.
const QByteArrayList combPicture{QByteArray(200, '#'), QByteArray("#.").repeated(100)};

// Round and slanted copper as a 600 dpi scan shows it: a disc, a ring, bars at two angles, and
// two pieces on both sides of a slanted gap a pixel wide.
QByteArrayList curvesPicture()
{
    const auto nearSegment = [](double x, double y, double x0, double y0, double x1, double y1,
                                double reach) {
        const double dx = x1 - x0;
        const double dy = y1 - y0;
        const double t =
            std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        return std::hypot(x - x0 - t * dx, y - y0 - t * dy) <= reach;
    };
    constexpr double scale = 2.5;
    QByteArrayList rows;
    for (int r = 0; r < 200; ++r) {
        QByteArray row;
        for (int c = 0; c < 300; ++c) {
            const double x = (c + 0.5) / scale;
            const double y = (r + 0.5) / scale;
            const double ring = std::hypot(x - 55, y - 20);
            const double gap = std::floor(0.35 * c + 100);
            const bool copper = std::hypot(x - 18, y - 18) <= 13 || (ring <= 15 && ring > 7) ||
                                nearSegment(x, y, 80, 6, 114, 30, 3.2) ||
                                nearSegment(x, y, 8, 40, 30, 62, 2.6) ||
                                (c >= 100 && r != gap && std::abs(r - gap) < 20);
            row += copper ? '#' : '.';
        }
        rows.append(row);
    }
    return rows;
}

// Pixels that differ from `expected` with no pixel of the other kind around them, beyond the
// picture's edge counting as board: further than a pixel from an edge.
int changedAwayFromEdges(const QStringList &drawn, const QStringList &expected)
{
    const auto at = [&](qsizetype x, qsizetype y) {
        return y >= 0 && y < expected.size() && x >= 0 && x < expected[y].size() ? expected[y][x]
                                                                                 : QLatin1Char('0');
    };
    int away = 0;
    for (qsizetype y = 0; y < expected.size(); ++y)
        for (qsizetype x = 0; x < expected[y].size(); ++x) {
            if (drawn[y][x] == expected[y][x])
                continue;
            bool nearEdge = false;
            for (qsizetype v = y - 1; v <= y + 1; ++v)
                for (qsizetype u = x - 1; u <= x + 1; ++u)
                    nearEdge = nearEdge || at(u, v) != expected[y][x];
            away += !nearEdge;
        }
    return away;
}

QByteArrayList pictureNamed(const QString &name)
{
    if (name == QLatin1String("curves"))
        return curvesPicture();
    if (name == QLatin1String("random"))
        return randomPicture();
    return name == QLatin1String("comb") ? combPicture : shapesPicture;
}

qint64 copperPixels(const QByteArrayList &rows)
{
    qint64 count = 0;
    for (const QByteArray &row : rows)
        count += row.size() - row.count('.');
    return count;
}

// One digit a pixel, as the readers report it: how many shapes hold the pixel.
QStringList expectedCover(const QByteArrayList &rows)
{
    QStringList cover;
    for (QByteArray row : rows)
        cover.append(
            QString::fromLatin1(row.replace('#', '1').replace('o', '1').replace('.', '0')));
    return cover;
}

// A closed outline in the file's units.
using Outline = QList<QPointF>;

double area(const Outline &outline)
{
    double sum = 0;
    for (qsizetype i = 0; i < outline.size(); ++i) {
        const QPointF &a = outline[i];
        const QPointF &b = outline[(i + 1) % outline.size()];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(sum) / 2;
}

bool holds(const Outline &outline, QPointF point)
{
    bool inside = false;
    for (qsizetype i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
        const QPointF &a = outline[i];
        const QPointF &b = outline[j];
        if ((a.y() > point.y()) != (b.y() > point.y()) &&
            point.x() < a.x() + (point.y() - a.y()) * (b.x() - a.x()) / (b.y() - a.y()))
            inside = !inside;
    }
    return inside;
}

// How many outlines hold each pixel's centre, the outlines in a frame of y up from the
// picture's bottom edge with pixels of `pixel` units.
QStringList cover(const QList<Outline> &outlines, qsizetype columns, qsizetype rows, QSizeF pixel)
{
    QStringList cover;
    for (qsizetype r = 0; r < rows; ++r) {
        QString row;
        for (qsizetype c = 0; c < columns; ++c) {
            const QPointF centre((double(c) + 0.5) * pixel.width(),
                                 (double(rows - r) - 0.5) * pixel.height());
            row +=
                QString::number(std::count_if(outlines.cbegin(), outlines.cend(),
                                              [&](const Outline &o) { return holds(o, centre); }));
        }
        cover.append(row);
    }
    return cover;
}

// A board of known objects at 500 dpi (half a pixel a mil): tracks at 0, 45 and 90 degrees, each
// pad shape with and without a drill, pads turned by 45 degrees (one with a track entering at a
// corner), vias, a pour round a relief pad, and a row of three pads. Off the pixel grid, as scans
// are.
constexpr double objectDpi = 500;

TrueBoard objectBoard()
{
    const auto mils = [](double value) { return value / 2; };
    const auto pad = [&](QPointF centre, PadShape shape, double width, double height,
                         double drill = 0, double angle = 0) {
        Pad p;
        p.centre = centre;
        p.shape = shape;
        p.width = mils(width);
        p.height = mils(height);
        p.drill = mils(drill);
        p.angleDegrees = angle;
        return p;
    };
    const auto via = [&](QPointF centre) {
        Pad p = pad(centre, PadShape::Round, 26, 26, 13);
        p.via = true;
        return p;
    };
    TrueBoard board;
    board.width = 400;
    board.height = 300;
    board.tracks = {{{30.3, 30.7}, {160.2, 30.7}, mils(12)},
                    {{200.5, 20.4}, {200.5, 130.6}, mils(20)},
                    {{40.6, 60.2}, {120.6, 140.2}, mils(10)},
                    {{60.4, 230.3}, {60.4, 170.2}, mils(12)}};
    board.pads = {via({30.3, 30.7}),
                  pad({160.2, 30.7}, PadShape::Round, 60, 60, 30),
                  pad({200.5, 20.4}, PadShape::Rect, 30, 60),
                  pad({200.5, 130.6}, PadShape::Rect, 60, 60, 30),
                  via({40.6, 60.2}),
                  pad({120.6, 140.2}, PadShape::Oblong, 100, 50),
                  pad({290.2, 60.5}, PadShape::Oblong, 60, 100, 36),
                  pad({350.7, 40.3}, PadShape::Round, 50, 50),
                  pad({300.4, 210.6}, PadShape::Round, 60, 60, 30),
                  pad({60.4, 230.3}, PadShape::Rect, 70, 36, 0, 45),
                  pad({130.7, 230.2}, PadShape::Oblong, 50, 100, 0, 45),
                  pad({195.3, 235.6}, PadShape::Oblong, 100, 60, 36, 45),
                  pad({100.3, 178.4}, PadShape::Rect, 30, 60),
                  pad({125.3, 178.4}, PadShape::Rect, 30, 60),
                  pad({150.3, 178.4}, PadShape::Rect, 30, 60)};
    board.pours.push_back({QRectF(230, 150, 150, 120), mils(10), mils(8)});
    // A quarter circle between two vias, routed as short chords.
    const QPointF centre(222, 45);
    const double radius = 38;
    for (int step = 0; step < 10; ++step) {
        const auto at = [&](int s) {
            const double a = s * std::numbers::pi / 20;
            return centre + QPointF(std::cos(a), std::sin(a)) * radius;
        };
        board.tracks.push_back({at(step), at(step + 1), mils(12)});
    }
    board.pads.push_back(via(centre + QPointF(radius, 0)));
    board.pads.push_back(via(centre + QPointF(0, radius)));
    return board;
}

QByteArrayList rowsOf(const CopperRows &copper)
{
    QByteArrayList rows;
    for (std::int32_t r = 0; r < copper.height(); ++r) {
        QByteArray row(copper.width(), '.');
        for (const PixelRun &run : copper.row(r))
            row.replace(run.first, run.end - run.first, QByteArray(run.end - run.first, '#'));
        rows.append(row);
    }
    return rows;
}

// The rest of the copper and the pours, which never share a pixel.
QByteArrayList restAndPours(const BoardObjects &objects)
{
    QByteArrayList rows = rowsOf(objects.rest);
    const QByteArrayList pours = rowsOf(objects.pours);
    for (qsizetype r = 0; r < pours.size(); ++r)
        for (qsizetype c = 0; c < rows[r].size(); ++c)
            if (pours[r][c] == '#')
                rows[r][c] = '#';
    return rows;
}

// The objects drawn back at the picture's resolution with the rest of the copper.
QByteArrayList drawnBack(const BoardObjects &objects)
{
    QByteArrayList rows = restAndPours(objects);
    const auto mark = [&](std::int32_t row, std::int32_t first, std::int32_t end) {
        rows[row].replace(first, end - first, QByteArray(end - first, '#'));
    };
    const std::int32_t width = objects.rest.width();
    const std::int32_t height = objects.rest.height();
    for (const TrackSegment &track : objects.tracks)
        rasteriseTrack(track, width, height, mark);
    for (const TrackArc &arc : objects.arcs)
        rasteriseArc(arc, width, height, mark);
    for (const Pad &pad : objects.pads)
        rasterisePad(pad, width, height, mark);
    return rows;
}

// Pixels whose centre lies within `reach` of an object's edge or of its hole's, row by row.
std::vector<bool> nearObjectEdges(const BoardObjects &objects, double reach)
{
    const std::int32_t width = objects.rest.width();
    const std::int32_t height = objects.rest.height();
    std::vector<bool> near(std::size_t(width) * std::size_t(height), false);
    std::vector<bool> inner(near.size());
    const auto index = [&](std::int32_t row, std::int32_t column) {
        return std::size_t(row) * std::size_t(width) + std::size_t(column);
    };
    const auto markInner = [&](std::int32_t row, std::int32_t first, std::int32_t end) {
        for (std::int32_t c = first; c < end; ++c)
            inner[index(row, c)] = true;
    };
    const auto markRing = [&](std::int32_t row, std::int32_t first, std::int32_t end) {
        for (std::int32_t c = first; c < end; ++c)
            if (!inner[index(row, c)])
                near[index(row, c)] = true;
    };
    for (const TrackSegment &track : objects.tracks) {
        std::fill(inner.begin(), inner.end(), false);
        rasteriseTrack({track.from, track.to, track.width - 2 * reach}, width, height, markInner);
        rasteriseTrack({track.from, track.to, track.width + 2 * reach}, width, height, markRing);
    }
    for (const TrackArc &arc : objects.arcs) {
        std::fill(inner.begin(), inner.end(), false);
        rasteriseArc({arc.from, arc.middle, arc.to, arc.width - 2 * reach}, width, height,
                     markInner);
        rasteriseArc({arc.from, arc.middle, arc.to, arc.width + 2 * reach}, width, height,
                     markRing);
    }
    for (const Pad &pad : objects.pads) {
        std::fill(inner.begin(), inner.end(), false);
        Pad shrunk = pad;
        shrunk.width -= 2 * reach;
        shrunk.height -= 2 * reach;
        shrunk.drill = pad.drill > 0 ? pad.drill + 2 * reach : 0;
        Pad grown = pad;
        grown.width += 2 * reach;
        grown.height += 2 * reach;
        grown.drill = std::max(0.0, pad.drill - 2 * reach);
        rasterisePad(shrunk, width, height, markInner);
        rasterisePad(grown, width, height, markRing);
    }
    return near;
}

// Positions and lengths as the files hold them at 500 dpi: whole nanometres, whole mils.
QByteArray nanometres(double pixels)
{
    return QByteArray::number(std::llround(pixels * 25.4e6 / objectDpi));
}

QByteArray mils(double pixels)
{
    return QByteArray::number(qint64(std::rint(pixels * 1000 / objectDpi)));
}

struct Run
{
    int exitCode;
    QByteArray out, err;
};

Run run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(300000))
        return {-1, {}, program.toUtf8() + " did not finish"};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

} // namespace

// The board programs people use read our files and find exactly the copper of the picture:
// pcb-rnd (PCB and ASC), gerbv (Gerber) and KiCad's own pcbnew module (KiCad boards).
// `./build.sh test` installs them; a missing one fails the test.
class TestBoardProgramReads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pcbrndReadsTracks_data();
    void pcbrndReadsTracks();
    void pcbrndReadsRects_data();
    void pcbrndReadsRects();
    void gerbvDrawsCopper_data();
    void gerbvDrawsCopper();
    void gerbvDrawsSmoothCopper_data();
    void gerbvDrawsSmoothCopper();
    void kicadReadsCopper_data();
    void kicadReadsCopper();
    void kicadReadsSmoothCopper_data();
    void kicadReadsSmoothCopper();
    void objectBoardHasEveryKind();
    void pcbrndReadsObjects_data();
    void pcbrndReadsObjects();
    void gerbvDrawsObjects();
    void kicadReadsObjects_data();
    void kicadReadsObjects();
    void kicadReadsTwoSidesWithNets();
    void gerbvDrawsTwoSidesAndTheirHoles();

private:
    // Converts the picture and returns the output's path.
    QString convert(const QByteArrayList &rows, const QString &output,
                    const QStringList &arguments);
    // gerbv's drawing of a Gerber file of `rows`, at their resolution ("254x127"): '1' copper.
    QStringList gerbvDrawing(const QString &file, const QByteArrayList &rows,
                             const QString &dpi = QStringLiteral("254x127"));

    // The net board's two sides converted into `output`; its path, empty when that failed.
    QString convertTwoSides(const QString &output);

    // The object board converted with --shapes objects; its path.
    QString convertObjects(const QString &output, int layer);

    QTemporaryDir dir;
    CopperRows m_boardCopper;
    BoardObjects m_found; // what the converter finds on the object board
};

void TestBoardProgramReads::initTestCase()
{
    QVERIFY(dir.isValid());
    for (const char *program : {"pcb-rnd", "gerbv"})
        QVERIFY2(
            !QStandardPaths::findExecutable(program).isEmpty(),
            qPrintable(
                QStringLiteral("%1 is not installed (./build.sh test installs it)").arg(program)));
    const Run pcbnew = run(python, {"-c", "import pcbnew"});
    QVERIFY2(pcbnew.exitCode == 0, "KiCad's pcbnew module does not load in /usr/bin/python3 "
                                   "(./build.sh test installs KiCad): " +
                                       pcbnew.err);
    m_boardCopper = drawBoard(objectBoard());
    RecognitionSettings settings;
    settings.dotsPerInch = objectDpi;
    settings.threads = std::max(1, QThread::idealThreadCount()); // as the converter
    m_found = recogniseObjects(m_boardCopper, settings);
}

QString TestBoardProgramReads::convertObjects(const QString &output, int layer)
{
    const QString dpi = QString::number(objectDpi);
    return convert(
        rowsOf(m_boardCopper), output,
        {"-c", "255", "-x", dpi, "-y", dpi, "-l", QString::number(layer), "--shapes", "objects"});
}

QString TestBoardProgramReads::convert(const QByteArrayList &rows, const QString &output,
                                       const QStringList &arguments)
{
    const QString picture = dir.filePath(output + QStringLiteral(".bmp"));
    const QString path = dir.filePath(output);
    if (!makePicture(rows, palette).save(picture, "BMP"))
        return {};
    const Run converted =
        run(QStringLiteral(OSTREL_CONVERT), QStringList{"-q"} << arguments << picture << path);
    if (converted.exitCode != 0) {
        qWarning() << converted.err;
        return {};
    }
    return path;
}

void TestBoardProgramReads::pcbrndReadsTracks_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("layer");
    for (const char *suffix : {"pcb", "asc"})
        for (int layer = 1; layer <= 8; ++layer)
            QTest::addRow("%s layer %d", suffix, layer) << QString(suffix) << layer;
}

void TestBoardProgramReads::pcbrndReadsTracks()
{
    QFETCH(QString, suffix);
    QFETCH(int, layer);
    // 500 x 250 dpi: a pixel is 2 mils wide and 4 mils high; row 3 lies at y = 0.
    const QString file =
        convert({"#.##......", //
                 "......####", "..........", "##########"},
                QStringLiteral("tracks%1.%2").arg(layer).arg(suffix),
                {"-c", "255", "-x", "500", "-y", "250", "-w", "7", "-l", QString::number(layer)});
    QVERIFY(!file.isEmpty());
    const Run read = run(python, {tools + "/pcbrnd_objects.py", file, QString::number(layer)});
    QVERIFY2(read.exitCode == 0, read.err.constData());
    QByteArrayList objects = read.out.trimmed().split('\n');
    std::sort(objects.begin(), objects.end());
    const QByteArray l = QByteArray::number(layer);
    QCOMPARE(objects, QByteArrayList({"line " + l + " 0 0 18 0 7", "line " + l + " 0 12 2 12 7",
                                      "line " + l + " 12 8 18 8 7", "line " + l + " 4 12 8 12 7"}));
}

void TestBoardProgramReads::pcbrndReadsRects_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("layer");
    QTest::addColumn<QByteArray>("kind"); // what pcb-rnd makes of a rectangle
    for (const char *suffix : {"pcb", "asc"}) {
        const QByteArray kind = suffix == QLatin1String("pcb") ? "polygon" : "loop";
        QTest::addRow("%s shapes layer 2", suffix) << QString(suffix) << "shapes" << 2 << kind;
        QTest::addRow("%s random layer 8", suffix) << QString(suffix) << "random" << 8 << kind;
    }
}

void TestBoardProgramReads::pcbrndReadsRects()
{
    QFETCH(QString, suffix);
    QFETCH(QString, picture);
    QFETCH(int, layer);
    QFETCH(QByteArray, kind);
    const QByteArrayList rows = pictureNamed(picture);
    const QString file =
        convert(rows, QStringLiteral("rects-%1-%2.%3").arg(picture).arg(layer).arg(suffix),
                copperColours + QStringList{"-x", "500", "-y", "250", "-l", QString::number(layer),
                                            "--shapes", "rects"});
    QVERIFY(!file.isEmpty());
    const Run read = run(python, {tools + "/pcbrnd_objects.py", file, QString::number(layer)});
    QVERIFY2(read.exitCode == 0, read.err.constData());

    QList<Outline> outlines;
    double total = 0;
    for (const QByteArray &object : read.out.trimmed().split('\n')) {
        const QByteArrayList fields = object.split(' ');
        QVERIFY2(fields.size() >= 8 && fields[0] == kind && fields[1].toInt() == layer,
                 object.constData());
        Outline outline;
        for (qsizetype i = 2; i + 1 < fields.size(); i += 2)
            outline.append({fields[i].toDouble(), fields[i + 1].toDouble()});
        total += area(outline);
        outlines.append(outline);
    }
    QCOMPARE(cover(outlines, rows.first().size(), rows.size(), {2, 4}), expectedCover(rows));
    QCOMPARE(total, 8.0 * double(copperPixels(rows)));
}

void TestBoardProgramReads::gerbvDrawsCopper_data()
{
    QTest::addColumn<QString>("shapes");
    QTest::addColumn<QString>("picture");
    for (const char *shapes : {"polygons", "rects"})
        for (const char *picture : {"shapes", "random"})
            QTest::addRow("%s %s", shapes, picture) << QString(shapes) << QString(picture);
    QTest::addRow("polygons comb") << "polygons"
                                   << "comb";
}

void TestBoardProgramReads::gerbvDrawsCopper()
{
    QFETCH(QString, shapes);
    QFETCH(QString, picture);
    const QByteArrayList rows = pictureNamed(picture);
    const QString file =
        convert(rows, QStringLiteral("%1-%2.gbr").arg(shapes, picture),
                copperColours + QStringList{"-x", "254", "-y", "127", "--shapes", shapes});
    QVERIFY(!file.isEmpty());
    QCOMPARE(gerbvDrawing(file, rows), expectedCover(rows));
}

// Rendered at the scan's resolution from the picture's bottom-left corner, pixel for pixel.
QStringList TestBoardProgramReads::gerbvDrawing(const QString &file, const QByteArrayList &rows,
                                                const QString &dpi)
{
    const QString png = file + QStringLiteral(".png");
    const Run render = run(QStringLiteral("gerbv"),
                           {"-x", "png", "-D", dpi, "-B", "0", "-O", "0x0", "-w",
                            QStringLiteral("%1x%2").arg(rows.first().size()).arg(rows.size()), "-b",
                            "#FFFFFF", "-f", "#000000FF", "-o", png, file});
    if (render.exitCode != 0) {
        qWarning() << render.err;
        return {};
    }
    const QImage image(png);
    QStringList drawn;
    for (int y = 0; y < image.height(); ++y) {
        QString row;
        for (int x = 0; x < image.width(); ++x)
            row += qGray(image.pixel(x, y)) < 128 ? QLatin1Char('1') : QLatin1Char('0');
        drawn.append(row);
    }
    return drawn;
}

void TestBoardProgramReads::gerbvDrawsSmoothCopper_data()
{
    QTest::addColumn<QString>("picture");
    // Of the copper's pixels, how many gerbv may draw otherwise (a specks' picture is all edge).
    QTest::addColumn<double>("mostChanged");
    // The smooth file's moves and draws (D01, D02) against the exact one's.
    QTest::addColumn<double>("mostOperations");
    QTest::addRow("curves") << "curves" << 0.03 << 0.2;
    QTest::addRow("shapes") << "shapes" << 1.0 << 1.0;
    QTest::addRow("random") << "random" << 1.0 << 1.0;
}

// A smooth outline strays from the copper's edge by less than half a pixel: gerbv's drawing at
// the scan's resolution differs from the picture only next to an edge. gerbv draws a slanted
// edge that passes close to a pixel's centre on either side of it.
void TestBoardProgramReads::gerbvDrawsSmoothCopper()
{
    QFETCH(QString, picture);
    QFETCH(double, mostChanged);
    QFETCH(double, mostOperations);
    const QByteArrayList rows = pictureNamed(picture);
    const QStringList arguments = copperColours + QStringList{"-x", "600", "-y", "600"};
    const QString exact = convert(rows, QStringLiteral("exact-%1.gbr").arg(picture), arguments);
    // As a user gets it, specks and pinholes of up to 2 pixels left out; and with every speck,
    // to count its corners against the exact outline's.
    const QString smooth = convert(rows, QStringLiteral("smooth-%1.gbr").arg(picture),
                                   arguments + QStringList{"--outline", "smooth"});
    const QString everySpeck =
        convert(rows, QStringLiteral("smooth-every-speck-%1.gbr").arg(picture),
                arguments + QStringList{"--outline", "smooth", "--despeckle", "0"});
    QVERIFY(!exact.isEmpty() && !smooth.isEmpty() && !everySpeck.isEmpty());
    const QStringList drawn = gerbvDrawing(smooth, rows, QStringLiteral("600"));
    const QStringList expected = expectedCover(rows);
    QCOMPARE(drawn.size(), expected.size());
    QCOMPARE(drawn.first().size(), expected.first().size());
    QCOMPARE(changedAwayFromEdges(drawn, expected), 0);
    int changed = 0;
    for (qsizetype y = 0; y < drawn.size(); ++y)
        for (qsizetype x = 0; x < drawn[y].size(); ++x)
            changed += drawn[y][x] != expected[y][x];
    QVERIFY2(
        changed <= mostChanged * double(copperPixels(rows)),
        qPrintable(QStringLiteral("%1 of %2 pixels changed").arg(changed).arg(copperPixels(rows))));

    const auto operations = [](const QString &path) {
        QFile file(path);
        const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return text.count("D01*") + text.count("D02*");
    };
    QVERIFY2(operations(everySpeck) <= mostOperations * double(operations(exact)),
             qPrintable(QStringLiteral("%1 operations, exact %2")
                            .arg(operations(everySpeck))
                            .arg(operations(exact))));
}

void TestBoardProgramReads::kicadReadsCopper_data()
{
    QTest::addColumn<QString>("shapes");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("layer");
    QTest::addColumn<QByteArray>("layerName");
    QTest::addColumn<int>("copperLayers");
    // KiCad's own names of the layers the file names Dwgs.User, F.Cu, ..., F.SilkS, B.SilkS.
    const char *const names[] = {"User.Drawings", "F.Cu", "In1.Cu",       "In2.Cu",      "In3.Cu",
                                 "In4.Cu",        "B.Cu", "F.Silkscreen", "B.Silkscreen"};
    for (int layer = 0; layer <= 8; ++layer)
        QTest::addRow("polygons shapes layer %d", layer)
            << "polygons"
            << "shapes" << layer << QByteArray(names[layer]) << (layer >= 2 && layer <= 5 ? 6 : 2);
    QTest::addRow("rects shapes") << "rects"
                                  << "shapes" << 1 << QByteArray("F.Cu") << 2;
    QTest::addRow("polygons random") << "polygons"
                                     << "random" << 6 << QByteArray("B.Cu") << 2;
    QTest::addRow("rects random") << "rects"
                                  << "random" << 3 << QByteArray("In2.Cu") << 6;
}

void TestBoardProgramReads::kicadReadsCopper()
{
    QFETCH(QString, shapes);
    QFETCH(QString, picture);
    QFETCH(int, layer);
    QFETCH(QByteArray, layerName);
    QFETCH(int, copperLayers);
    const QByteArrayList rows = pictureNamed(picture);
    // 254 x 127 dpi: a pixel is 0.1 mm wide and 0.2 mm high.
    const QString file =
        convert(rows, QStringLiteral("%1-%2-%3.kicad_pcb").arg(shapes, picture).arg(layer),
                copperColours + QStringList{"-x", "254", "-y", "127", "-l", QString::number(layer),
                                            "--shapes", shapes});
    QVERIFY(!file.isEmpty());
    const Run read =
        run(python, {tools + "/kicad_board.py", file, QString::number(rows.first().size()),
                     QString::number(rows.size()), "100000", "200000"});
    QVERIFY2(read.exitCode == 0, read.err.constData());

    QByteArrayList lines = read.out.trimmed().split('\n');
    QCOMPARE(lines.takeFirst(), "copper_layers " + QByteArray::number(copperLayers));
    qint64 total = 0;
    while (!lines.isEmpty() && lines.first().startsWith("shape ")) {
        const QByteArrayList fields = lines.takeFirst().split(' ');
        QCOMPARE(fields[1], layerName);
        QCOMPARE(fields[2], shapes == QLatin1String("rects") ? "Rect" : "Polygon");
        QCOMPARE(fields[3], "filled");
        QCOMPARE(fields[4], "0");
        total += fields[5].toLongLong();
    }
    QCOMPARE(total, copperPixels(rows) * 100000 * 200000);
    QCOMPARE(lines.takeFirst(), "pixels");
    QStringList held;
    for (const QByteArray &line : lines)
        held.append(QString::fromLatin1(line));
    QCOMPARE(held, expectedCover(rows));
}

void TestBoardProgramReads::kicadReadsSmoothCopper_data()
{
    QTest::addColumn<QString>("picture");
    // How far KiCad's copper area may be from the pixels' (a specks' picture loses its corners).
    QTest::addColumn<double>("areaOff");
    // Rows per inch: with square pixels the outlines take arcs.
    QTest::addColumn<int>("yDotsPerInch");
    QTest::addRow("curves") << "curves" << 0.01 << 127;
    QTest::addRow("curves with arcs") << "curves" << 0.01 << 254;
    QTest::addRow("shapes") << "shapes" << 0.2 << 127;
    QTest::addRow("random") << "random" << 0.2 << 127;
    QTest::addRow("random with arcs") << "random" << 0.2 << 254;
}

// KiCad finds the copper's area, and every pixel centre where the picture has it: smooth outlines
// keep holes and never make pieces overlap. Every speck is kept here, so that every pixel counts.
void TestBoardProgramReads::kicadReadsSmoothCopper()
{
    QFETCH(QString, picture);
    QFETCH(double, areaOff);
    QFETCH(int, yDotsPerInch);
    const QByteArrayList rows = pictureNamed(picture);
    const QString file =
        convert(rows, QStringLiteral("smooth-%1-%2.kicad_pcb").arg(picture).arg(yDotsPerInch),
                copperColours + QStringList{"-x", "254", "-y", QString::number(yDotsPerInch),
                                            "--outline", "smooth", "--despeckle", "0"});
    QVERIFY(!file.isEmpty());
    const qint64 pixelHeight = 25'400'000 / yDotsPerInch;
    const Run read =
        run(python, {tools + "/kicad_board.py", file, QString::number(rows.first().size()),
                     QString::number(rows.size()), "100000", QString::number(pixelHeight)});
    QVERIFY2(read.exitCode == 0, read.err.constData());
    QByteArrayList lines = read.out.trimmed().split('\n');
    lines.removeFirst(); // copper layers
    double total = 0;
    while (!lines.isEmpty() && lines.first().startsWith("shape "))
        total += lines.takeFirst().split(' ')[5].toDouble();
    const double copper = double(copperPixels(rows)) * 100000 * double(pixelHeight);
    QVERIFY2(std::abs(total - copper) <= areaOff * copper,
             qPrintable(QStringLiteral("area %1, copper %2").arg(total).arg(copper)));
    QCOMPARE(lines.takeFirst(), "pixels");
    QStringList held;
    for (const QByteArray &line : lines)
        held.append(QString::fromLatin1(line));
    QCOMPARE(held, expectedCover(rows));
}

// The board the object tests convert holds every kind of object the files hold.
void TestBoardProgramReads::objectBoardHasEveryKind()
{
    QVERIFY(m_found.tracks.size() >= 3);
    QCOMPARE(m_found.arcs.size(), std::size_t(1));
    QSet<QString> kinds;
    for (const Pad &pad : m_found.pads)
        kinds.insert(pad.via ? QStringLiteral("via")
                             : QStringLiteral("%1 %2").arg(int(pad.shape)).arg(pad.drill > 0));
    QCOMPARE(kinds.size(), 7);
    QCOMPARE(std::count_if(m_found.pads.begin(), m_found.pads.end(),
                           [](const Pad &pad) { return pad.angleDegrees == 45; }),
             3);
    // The row is one part, numbered from the left.
    std::vector<int> row;
    for (const Pad &pad : m_found.pads)
        if (pad.footprint > 0)
            row.push_back(pad.number);
    QCOMPARE(row, (std::vector<int>{1, 2, 3}));
    // The pour is one piece of its own.
    QCOMPARE(findRunComponents(m_found.pours, false).count, std::uint32_t(1));
    QVERIFY(m_found.pours.pixelCount() > 10000);
}

void TestBoardProgramReads::pcbrndReadsObjects_data()
{
    QTest::addColumn<int>("layer");
    QTest::addColumn<QByteArray>("surfaceSide"); // the copper of a surface pad
    QTest::addRow("top") << 1 << QByteArray("top");
    QTest::addRow("bottom") << 6 << QByteArray("bottom");
}

void TestBoardProgramReads::pcbrndReadsObjects()
{
    QFETCH(int, layer);
    QFETCH(QByteArray, surfaceSide);
    const QString file = convertObjects(QStringLiteral("objects%1.pcb").arg(layer), layer);
    QVERIFY(!file.isEmpty());
    const Run read = run(python, {tools + "/pcbrnd_objects.py", file, QString::number(layer)});
    QVERIFY2(read.exitCode == 0, read.err.constData());

    // Mils with y up from the bottom edge; pcb-rnd reads an oval pad as a round-capped line.
    // The format's pads lie along x and y: a turned pad is lines on the layer, a drilled one
    // also a round pad as wide as its narrower side.
    const double height = m_boardCopper.height();
    QByteArrayList expected;
    const QByteArray l = QByteArray::number(layer);
    // The format has no arcs: they come as the writer's straight pieces.
    std::vector<TrackSegment> lines = m_found.tracks;
    for (const TrackArc &arc : m_found.arcs)
        for (const TrackSegment &piece : arcPieces(arc, 0.25))
            lines.push_back(piece);
    for (const TrackSegment &t : lines)
        expected.append("line " + l + " " + mils(t.from.x()) + " " + mils(height - t.from.y()) +
                        " " + mils(t.to.x()) + " " + mils(height - t.to.y()) + " " + mils(t.width));
    std::vector<Pad> turned;
    for (const Pad &p : m_found.pads) {
        const bool upright = p.angleDegrees == 0;
        if (!upright)
            turned.push_back(p);
        if (!upright && p.drill == 0)
            continue;
        const QByteArray shape = !upright || mils(p.width) == mils(p.height) ? "round"
                                 : p.shape == PadShape::Rect                 ? "rect"
                                                                             : "oblong";
        const QByteArray width = mils(upright ? p.width : std::min(p.width, p.height));
        expected.append("pad " + (p.drill > 0 ? "bottom+intern+top" : surfaceSide) + " " +
                        mils(p.centre.x()) + " " + mils(height - p.centre.y()) + " " + shape + " " +
                        width + " " + (upright ? mils(p.height) : width) + " " + mils(p.drill));
    }
    QVERIFY(!turned.empty());
    QByteArrayList objects;
    QList<Outline> fills;
    double fillArea = 0;
    std::vector<TrackSegment> turnedCopper; // in pixels, y down
    const QByteArrayList tracks = expected;
    for (const QByteArray &object : read.out.trimmed().split('\n')) {
        const QByteArrayList fields = object.split(' ');
        if (fields[0] == "line" && !tracks.contains(object)) {
            const auto pixels = [](const QByteArray &field) {
                return field.toDouble() * objectDpi / 1000;
            };
            turnedCopper.push_back({{pixels(fields[2]), height - pixels(fields[3])},
                                    {pixels(fields[4]), height - pixels(fields[5])},
                                    pixels(fields[6])});
            continue;
        }
        if (!object.startsWith("polygon ")) {
            objects.append(object);
            continue;
        }
        QCOMPARE(fields[1], l);
        Outline outline;
        for (qsizetype i = 2; i + 1 < fields.size(); i += 2)
            outline.append({fields[i].toDouble(), fields[i + 1].toDouble()});
        fillArea += area(outline);
        fills.append(outline);
    }
    std::sort(expected.begin(), expected.end());
    std::sort(objects.begin(), objects.end());
    QCOMPARE(objects, expected);
    // The turned pads' lines cover each pad but a pixel and a half round its edges (corners
    // rounded a little) and its hole, and lie in it, mils rounded.
    const auto covered = [&](QPointF p) {
        return std::any_of(turnedCopper.begin(), turnedCopper.end(), [&](const TrackSegment &t) {
            return distanceToSegment(p, t.from, t.to) <= t.width / 2;
        });
    };
    for (const Pad &pad : turned) {
        const double turn = pad.angleDegrees * std::numbers::pi / 180;
        const QPointF along(std::cos(turn), std::sin(turn));
        const QPointF down(-along.y(), along.x());
        const double hw = pad.width / 2 - 1.5;
        const double hh = pad.height / 2 - 1.5;
        const bool wide = hw >= hh;
        for (double u = -hw; u <= hw; u += 0.5)
            for (double v = -hh; v <= hh; v += 0.5) {
                const double beyond = std::max(0.0, std::abs(wide ? u : v) - std::abs(hw - hh));
                if ((pad.shape == PadShape::Oblong &&
                     std::hypot(beyond, wide ? v : u) > std::min(hw, hh)) ||
                    std::hypot(u, v) < pad.drill / 2 + 1.5)
                    continue;
                const QPointF p = pad.centre + along * u + down * v;
                QVERIFY2(covered(p), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
            }
    }
    for (const TrackSegment &t : turnedCopper)
        QVERIFY(std::any_of(turned.begin(), turned.end(), [&](const Pad &pad) {
            const double turn = pad.angleDegrees * std::numbers::pi / 180;
            const QPointF along(std::cos(turn), std::sin(turn));
            const std::array<QPointF, 2> ends{t.from, t.to};
            return std::all_of(ends.begin(), ends.end(), [&](QPointF end) {
                const QPointF d = end - pad.centre;
                const double u = d.x() * along.x() + d.y() * along.y();
                const double v = d.y() * along.x() - d.x() * along.y();
                return std::abs(u) + t.width / 2 <= pad.width / 2 + 1 &&
                       std::abs(v) + t.width / 2 <= pad.height / 2 + 1;
            });
        }));
    // The rest and the pour: fills that cover exactly their pixels, 2 x 2 mils each.
    const QByteArrayList rest = restAndPours(m_found);
    QCOMPARE(cover(fills, rest.first().size(), rest.size(), {2, 2}), expectedCover(rest));
    QCOMPARE(fillArea, 4.0 * double(m_found.rest.pixelCount() + m_found.pours.pixelCount()));
}

// gerbv renders the board five times finer than the scan: the small pixel at each scan pixel's
// centre shows whether the file puts copper there. That is the objects drawn back and the rest,
// but where an object's edge, or its hole's, passes within a quarter pixel of the centre: the
// small pixel is a fifth of a pixel wide, and gerbv leaves a faint seam along the edge of a hole
// where a track runs over it. Half a pixel off would show far from the edges.
void TestBoardProgramReads::gerbvDrawsObjects()
{
    const QString file = convertObjects(QStringLiteral("objects.gbr"), 1);
    QVERIFY(!file.isEmpty());
    const QByteArrayList expected = drawnBack(m_found);
    const std::vector<bool> nearEdges = nearObjectEdges(m_found, 0.25);
    const int width = int(expected.first().size());
    const int height = int(expected.size());
    const QString png = file + QStringLiteral(".png");
    const Run render = run(QStringLiteral("gerbv"),
                           {"-x", "png", "-D", QString::number(5 * objectDpi), "-B", "0", "-O",
                            "0x0", "-w", QStringLiteral("%1x%2").arg(5 * width).arg(5 * height),
                            "-b", "#FFFFFF", "-f", "#000000FF", "-o", png, file});
    QVERIFY2(render.exitCode == 0, render.err.constData());
    const QImage image(png);
    QCOMPARE(image.size(), QSize(5 * width, 5 * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((qGray(image.pixel(5 * x + 2, 5 * y + 2)) < 128) != (expected[y][x] == '#'))
                QVERIFY2(nearEdges[std::size_t(y) * std::size_t(width) + std::size_t(x)],
                         qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
}

void TestBoardProgramReads::kicadReadsObjects_data()
{
    QTest::addColumn<int>("layer");
    QTest::addColumn<QByteArray>("layerName");
    QTest::addColumn<QByteArray>("side");          // the footprints' layer
    QTest::addColumn<QByteArray>("surfaceLayers"); // a surface pad's layers
    QTest::addRow("top") << 1 << QByteArray("F.Cu") << QByteArray("F.Cu")
                         << QByteArray("F.Cu,F.Paste,F.Mask");
    QTest::addRow("inner") << 3 << QByteArray("In2.Cu") << QByteArray("F.Cu")
                           << QByteArray("In2.Cu");
    QTest::addRow("bottom") << 6 << QByteArray("B.Cu") << QByteArray("B.Cu")
                            << QByteArray("B.Cu,B.Paste,B.Mask");
}

void TestBoardProgramReads::kicadReadsObjects()
{
    QFETCH(int, layer);
    QFETCH(QByteArray, layerName);
    QFETCH(QByteArray, side);
    QFETCH(QByteArray, surfaceLayers);
    const QString file = convertObjects(QStringLiteral("objects%1.kicad_pcb").arg(layer), layer);
    QVERIFY(!file.isEmpty());
    const QByteArray pixel = nanometres(1);
    const Run read =
        run(python, {tools + "/kicad_board.py", file, QString::number(m_boardCopper.width()),
                     QString::number(m_boardCopper.height()), pixel, pixel});
    QVERIFY2(read.exitCode == 0 && read.err.isEmpty(), read.err.constData());

    QByteArrayList expected;
    for (const TrackSegment &t : m_found.tracks)
        expected.append("track " + layerName + " " + nanometres(t.from.x()) + " " +
                        nanometres(t.from.y()) + " " + nanometres(t.to.x()) + " " +
                        nanometres(t.to.y()) + " " + nanometres(t.width));
    for (const TrackArc &a : m_found.arcs)
        expected.append("arc " + layerName + " " + nanometres(a.from.x()) + " " +
                        nanometres(a.from.y()) + " " + nanometres(a.middle.x()) + " " +
                        nanometres(a.middle.y()) + " " + nanometres(a.to.x()) + " " +
                        nanometres(a.to.y()) + " " + nanometres(a.width));
    // Pads alone and parts take references in the order written: a part where its first pad is.
    int footprints = 0;
    std::map<int, int> partReference;
    for (const Pad &p : m_found.pads) {
        const QByteArray at = nanometres(p.centre.x()) + " " + nanometres(p.centre.y()) + " ";
        if (p.via) {
            expected.append("via " + at + nanometres(p.width) + " " + nanometres(p.drill) +
                            " F.Cu B.Cu through");
            continue;
        }
        const QByteArray shape = p.shape == PadShape::Round  ? "Circle"
                                 : p.shape == PadShape::Rect ? "Rect"
                                                             : "Oval";
        // KiCad turns counterclockwise as the board is seen, a half turn being the same pad;
        // the pixels below check the sense.
        const QByteArray turn =
            QByteArray::number(p.angleDegrees == 0 ? 0 : std::fmod(180 - p.angleDegrees, 180));
        const int reference =
            p.footprint == 0 ? ++footprints
                             : partReference.emplace(p.footprint, footprints + 1).first->second;
        footprints = std::max(footprints, reference);
        expected.append("pad P" + QByteArray::number(reference) + " hidden " + side + " " + at +
                        shape + " " + nanometres(p.width) + " " + nanometres(p.height) + " " +
                        nanometres(p.drill) + " " +
                        (p.drill > 0 ? "PTH *.Cu,B.Mask,F.Mask" : "SMD " + surfaceLayers) + " " +
                        turn + " " + QByteArray::number(std::max(1, p.number)));
    }
    QByteArrayList lines = read.out.trimmed().split('\n');
    lines.takeFirst(); // the copper layers
    QByteArrayList objects;
    int zones = 0;
    while (!lines.isEmpty() && lines.first() != "pixels") {
        const QByteArray line = lines.takeFirst();
        if (line.startsWith("shape ")) {
            QVERIFY2(line.startsWith("shape " + layerName + " Polygon filled 0 "), line);
        } else if (line.startsWith("zone ")) {
            QVERIFY2(line.startsWith("zone " + layerName + " - "), line);
            ++zones;
        } else {
            objects.append(line);
        }
    }
    QCOMPARE(zones, 1);
    std::sort(expected.begin(), expected.end());
    std::sort(objects.begin(), objects.end());
    QCOMPARE(objects, expected);
    // The rest and the pour's zone, with their holes, cover exactly their own pixels.
    QVERIFY(!lines.isEmpty());
    lines.takeFirst();
    QStringList held;
    for (const QByteArray &line : lines)
        held.append(QString::fromLatin1(line));
    QCOMPARE(held, expectedCover(restAndPours(m_found)));

    // KiCad's pads hold the pixels the found pads do, turned ones too, but next to an edge.
    const Run pads =
        run(python, {tools + "/kicad_board.py", file, QString::number(m_boardCopper.width()),
                     QString::number(m_boardCopper.height()), pixel, pixel, "pads"});
    QVERIFY2(pads.exitCode == 0 && pads.err.isEmpty(), pads.err.constData());
    BoardObjects padsOnly;
    padsOnly.rest = CopperRows(m_boardCopper.width());
    for (std::int32_t r = 0; r < m_boardCopper.height(); ++r)
        padsOnly.rest.endRow();
    padsOnly.pads = m_found.pads;
    std::erase_if(padsOnly.pads, [](const Pad &p) { return p.via; });
    for (Pad &p : padsOnly.pads)
        p.drill = 0; // KiCad's pads hold their holes
    const QByteArrayList drawn = drawnBack(padsOnly);
    const std::vector<bool> nearEdges = nearObjectEdges(padsOnly, 0.6);
    QByteArrayList padRows = pads.out.trimmed().split('\n');
    padRows = padRows.mid(padRows.indexOf("pixels") + 1);
    QCOMPARE(padRows.size(), drawn.size());
    for (qsizetype y = 0; y < drawn.size(); ++y)
        for (qsizetype x = 0; x < drawn[y].size(); ++x)
            if ((padRows[y][x] != '0') != (drawn[y][x] == '#'))
                QVERIFY2(nearEdges[std::size_t(y) * std::size_t(drawn[y].size()) + std::size_t(x)],
                         qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
}

// Both sides of the net board converted with the bottom turned by 2.49 degrees; the output's
// path.
QString TestBoardProgramReads::convertTwoSides(const QString &output)
{
    const NetArtwork n = netArtwork();
    const QSize scanSize(1300, 1000);
    const SideTransform truth = trueTransform(2.49, 1, {37.1, -20.8}, n.art.top, scanSize);
    const QString top = dir.filePath("two-top.bmp"), bottom = dir.filePath("two-bottom.bmp");
    if (!pictureOf(drawBoard(n.art.top), false).save(top, "BMP") ||
        !pictureOf(drawBoard(mirroredScan(n.art.bottom, truth, scanSize)), true)
             .save(bottom, "BMP"))
        return {};
    const QString file = dir.filePath(output);
    const Run converted =
        run(QStringLiteral(OSTREL_CONVERT), {"-q", "-c", "#C87533", "-x", "600", "-y", "600", top,
                                             "--bottom", bottom, "--shapes", "objects", file});
    if (converted.exitCode != 0) {
        qWarning("%s", converted.err.constData());
        return {};
    }
    return file;
}

// gerbv draws each side's copper from its own file, with the pads that pass through on both,
// and every hole from the drill file; pads and tracks carry their nets.
void TestBoardProgramReads::gerbvDrawsTwoSidesAndTheirHoles()
{
    const NetArtwork n = netArtwork();
    const QString file = convertTwoSides(QStringLiteral("two-sides.gbr"));
    QVERIFY(!file.isEmpty());
    const QString name = file.chopped(4);
    std::map<QString, QImage> drawn;
    for (const char *suffix : {".gtl", ".gbl", ".drl"}) {
        const QString png = name + suffix + QStringLiteral(".png");
        const Run render = run(QStringLiteral("gerbv"),
                               {"-x", "png", "-D", "600", "-B", "0", "-O", "0x0", "-w",
                                QStringLiteral("%1x%2").arg(n.art.top.width).arg(n.art.top.height),
                                "-b", "#FFFFFF", "-f", "#000000FF", "-o", png, name + suffix});
        QVERIFY2(render.exitCode == 0, render.err.constData()); // it notes each X2 attribute
        drawn[suffix] = QImage(png);
        QCOMPARE(drawn[suffix].size(), QSize(n.art.top.width, n.art.top.height));
    }
    const auto dark = [&](const char *suffix, QPointF p) {
        return qGray(drawn[suffix].pixel(int(p.x()), int(p.y()))) < 128;
    };
    for (const Pad &pad : n.art.top.pads) {
        if (pad.drill <= 0)
            continue;
        const QPointF ring = pad.centre + QPointF((pad.drill + pad.width) / 4, 0);
        QVERIFY(dark(".gtl", ring) && dark(".gbl", ring));
        QVERIFY(dark(".drl", pad.centre) && !dark(".drl", ring));
    }
    // A top track and a bottom one, each on its own side only.
    QVERIFY(dark(".gtl", {200, 400}) && !dark(".gbl", {200, 400}));
    QVERIFY(dark(".gbl", {400, 400}) && !dark(".gtl", {400, 400}));

    QSet<QByteArray> nets;
    for (const char *suffix : {".gtl", ".gbl"}) {
        QFile gerber(name + suffix);
        QVERIFY(gerber.open(QIODevice::ReadOnly));
        for (const QByteArray &line : gerber.readAll().split('\n'))
            if (line.startsWith("%TO.N,"))
                nets.insert(line);
    }
    QCOMPARE(nets.size(), 5);
}

// Both sides in one board: KiCad finds every pad once with its net, the bottom's copper on B.Cu,
// and nothing its ratsnest would still have to join.
void TestBoardProgramReads::kicadReadsTwoSidesWithNets()
{
    const NetArtwork n = netArtwork();
    const QString file = convertTwoSides(QStringLiteral("two-sides.kicad_pcb"));
    QVERIFY(!file.isEmpty());
    const Run read = run(python, {tools + "/kicad_nets.py", file});
    QVERIFY2(read.exitCode == 0 && read.err.isEmpty(), read.err.constData());

    QByteArrayList lines = read.out.trimmed().split('\n');
    QCOMPARE(lines.first(), QByteArray("nets 5"));
    QCOMPARE(lines.last(), QByteArray("unconnected 0"));
    // Every pad and via once, its written net the same for the pads of one true net only.
    std::map<std::size_t, QByteArray> padNet;
    std::map<QByteArray, int> onLayer;
    for (const QByteArray &line : lines) {
        const QByteArrayList f = line.split(' ');
        if (f[0] == "pad" || f[0] == "via") {
            const QPointF at(f[1].toDouble() * 600 / 25.4e6, f[2].toDouble() * 600 / 25.4e6);
            for (std::size_t i = 0; i < n.padNets.size(); ++i)
                if (QLineF(at, n.padNets[i].first).length() < 3)
                    QVERIFY2(padNet.emplace(i, f.last()).second, line.constData());
        } else if (f[0] == "track" || f[0] == "zone") {
            QVERIFY2(f.last() != "-", line.constData()); // every piece of copper joins pads
            ++onLayer[f[0] + " " + f[1]];
        }
    }
    QCOMPARE(padNet.size(), n.padNets.size());
    for (std::size_t i = 0; i < n.padNets.size(); ++i)
        for (std::size_t j = 0; j < n.padNets.size(); ++j) {
            const bool joined =
                n.padNets[i].second != 0 && n.padNets[i].second == n.padNets[j].second;
            QVERIFY2(joined == (padNet[i] == padNet[j] && padNet[i] != "-") || i == j,
                     qPrintable(QStringLiteral("pads %1 and %2").arg(i).arg(j)));
        }
    QVERIFY(onLayer["track F.Cu"] >= 6);
    QVERIFY(onLayer["track B.Cu"] >= 3);
    QCOMPARE(onLayer["zone F.Cu"], 1);
}

QTEST_GUILESS_MAIN(TestBoardProgramReads)
#include "test_board_program_reads.moc"
