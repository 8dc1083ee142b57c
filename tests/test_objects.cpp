#include "ObjectBoards.h"
#include "ObjectMetrics.h"
#include "colour/ColourMatcher.h"
#include "colour/PictureCopper.h"
#include "objects/ArcGeometry.h"
#include "objects/BoardObjects.h"
#include "objects/DepthMap.h"
#include "objects/ObjectRaster.h"
#include "objects/PadGroups.h"
#include "objects/RunComponents.h"
#include "objects/Skeleton.h"
#include "objects/SkeletonGraph.h"
#include "objects/StraightRuns.h"

#include <QImage>
#include <QTest>
#include <atomic>
#include <cmath>
#include <random>

namespace {

Pad makePad(QPointF centre, PadShape shape, double widthMils, double heightMils,
            double drillMils = 0)
{
    Pad pad;
    pad.centre = centre;
    pad.shape = shape;
    pad.width = widthMils * pixelsPerMil;
    pad.height = heightMils * pixelsPerMil;
    pad.drill = drillMils * pixelsPerMil;
    return pad;
}

Pad makeVia(QPointF centre)
{
    Pad via = makePad(centre, PadShape::Round, 26, 26, 13);
    via.via = true;
    return via;
}

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

std::vector<bool> pixelsOf(const CopperRows &rows)
{
    std::vector<bool> set(std::size_t(rows.width()) * std::size_t(rows.height()), false);
    for (std::int32_t r = 0; r < rows.height(); ++r)
        for (const PixelRun &run : rows.row(r))
            for (std::int32_t c = run.first; c < run.end; ++c)
                set[std::size_t(r) * std::size_t(rows.width()) + std::size_t(c)] = true;
    return set;
}

// The pad found nearest to `centre`, if any lies within 3 pixels.
const Pad *padNear(const BoardObjects &found, QPointF centre)
{
    for (const Pad &pad : found.pads)
        if (distance(pad.centre, centre) <= 3)
            return &pad;
    return nullptr;
}

} // namespace

class TestObjects : public QObject
{
    Q_OBJECT

private slots:
    // Random copper, from specks to solid areas wider than the reach, against every distance.
    void depthMapIsExact()
    {
        std::mt19937 random(5);
        for (int round = 0; round < 20; ++round) {
            const int width = 5 + int(random() % 60);
            const int height = 5 + int(random() % 40);
            const unsigned bareOneIn = 2 + random() % 15;
            std::vector<bool> copper(std::size_t(width * height));
            CopperRows rows(width);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    copper[std::size_t(y * width + x)] = random() % bareOneIn != 0;
                    if (copper[std::size_t(y * width + x)])
                        rows.addRun({x, x + 1});
                }
                rows.endRow();
            }
            const int reach = 3 + int(random() % 20);
            const DepthMap depth(rows, reach, 2);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    double best = std::min({x + 1, y + 1, width - x, height - y});
                    for (int v = 0; v < height; ++v)
                        for (int u = 0; u < width; ++u)
                            if (!copper[std::size_t(v * width + u)])
                                best = std::min(best, std::hypot(u - x, v - y));
                    const int expected = !copper[std::size_t(y * width + x)] ? 0
                                         : best < reach ? int(std::round(best * 4))
                                                        : 255;
                    QCOMPARE(int(depth.quarters(x, y)), expected);
                }
        }
    }

    void rasterisingTakesThePixelsWhoseCentresLieInside_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QPointF>("a");
        QTest::addColumn<QPointF>("b");
        QTest::addColumn<double>("width");
        QTest::newRow("flat track") << 0 << QPointF(3.2, 10.5) << QPointF(40.7, 10.5) << 7.2;
        QTest::newRow("steep track") << 0 << QPointF(20.3, 2.1) << QPointF(23.9, 35.2) << 4.8;
        QTest::newRow("odd angle") << 0 << QPointF(2.5, 30.1) << QPointF(45.2, 5.3) << 9.6;
        QTest::newRow("dot") << 0 << QPointF(20, 20) << QPointF(20, 20) << 11.0;
        QTest::newRow("round pad") << 1 << QPointF(20.3, 19.6) << QPointF() << 0.0;
        QTest::newRow("rect pad") << 2 << QPointF(20.5, 20.2) << QPointF() << 0.0;
        QTest::newRow("oblong pad") << 3 << QPointF(22.1, 20.8) << QPointF() << 0.0;
    }
    void rasterisingTakesThePixelsWhoseCentresLieInside()
    {
        QFETCH(int, kind);
        QFETCH(QPointF, a);
        QFETCH(QPointF, b);
        QFETCH(double, width);
        constexpr int size = 48;
        std::vector<int> hits(size * size, 0);
        const SpanSink mark = [&](std::int32_t row, std::int32_t first, std::int32_t end) {
            for (std::int32_t c = first; c < end; ++c)
                ++hits[std::size_t(row * size + c)];
        };
        Pad pad = makePad(a, PadShape::Round, 40, 40, 20);
        if (kind == 2)
            pad = makePad(a, PadShape::Rect, 30, 50, 15);
        if (kind == 3)
            pad = makePad(a, PadShape::Oblong, 70, 36, 20);
        if (kind == 0)
            rasteriseTrack({a, b, width}, size, size, mark);
        else
            rasterisePad(pad, size, size, mark);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const QPointF p(x + 0.5, y + 0.5);
                bool inside;
                if (kind == 0) {
                    const QPointF d = b - a;
                    const double l2 = d.x() * d.x() + d.y() * d.y();
                    const double t =
                        l2 > 0
                            ? std::clamp(((p - a).x() * d.x() + (p - a).y() * d.y()) / l2, 0.0, 1.0)
                            : 0;
                    inside = distance(p, a + d * t) <= width / 2;
                } else {
                    const double dx = std::abs(p.x() - pad.centre.x());
                    const double dy = std::abs(p.y() - pad.centre.y());
                    const double hw = pad.width / 2, hh = pad.height / 2;
                    if (pad.shape == PadShape::Round)
                        inside = std::hypot(dx, dy) <= hw;
                    else if (pad.shape == PadShape::Rect)
                        inside = dx <= hw && dy <= hh;
                    else
                        inside = std::hypot(std::max(0.0, dx - (hw - hh)), dy) <= hh;
                    inside = inside && distance(p, pad.centre) > pad.drill / 2;
                }
                QVERIFY2(hits[std::size_t(y * size + x)] == (inside ? 1 : 0),
                         qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            }
    }

    // Lines of every thickness and direction thin to one connected line along their length;
    // lines two pixels thick used to wear away from one end.
    void thinningKeepsLinesWhole_data()
    {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<double>("width");
        for (const double width : {2.0, 3.0, 6.0, 11.0}) {
            const QByteArray w = QByteArray::number(width);
            QTest::newRow("across " + w) << QPointF(10, 30) << QPointF(110, 30) << width;
            QTest::newRow("down " + w) << QPointF(60, 5) << QPointF(60, 55) << width;
            QTest::newRow("diagonal " + w) << QPointF(10, 5) << QPointF(60, 55) << width;
        }
    }
    void thinningKeepsLinesWhole()
    {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(double, width);
        TrueBoard board;
        board.width = 120;
        board.height = 60;
        board.tracks.push_back({from, to, width});
        const CopperRows copper = drawBoard(board);
        const DepthMap depth(copper, 30, 1);
        const SkeletonGraph graph = traceSkeleton(thinToSkeleton(depth, copper, 20, 2), 2);
        QCOMPARE(graph.chains.size(), std::size_t(1));
        const auto chain = graph.pixels(graph.chains.front());
        const QPoint a = pixelAt(chain.front(), board.width);
        const QPoint b = pixelAt(chain.back(), board.width);
        const double span = std::hypot(a.x() - b.x(), a.y() - b.y());
        QVERIFY2(span >= distance(from, to) - width - 2, qPrintable(QString::number(span)));
    }

    // Tracing shares the nodes among threads; chains between nodes of different threads are
    // walked from both ends and must be listed once, in the order one thread would list them.
    void tracingIsTheSameForAnyThreads()
    {
        const TrueBoard board = sampleBoard();
        const CopperRows copper = drawNoisyScan(board, 5);
        const DepthMap depth(copper, 30, 2);
        const PixelFlags skeleton = thinToSkeleton(depth, copper, 40, 2);
        const SkeletonGraph one = traceSkeleton(skeleton, 1);
        QVERIFY(one.chains.size() > 50);
        for (const int threads : {2, 3, 7}) {
            const SkeletonGraph many = traceSkeleton(skeleton, threads);
            QCOMPARE(many.nodePixels, one.nodePixels);
            QCOMPARE(many.chainPixels, one.chainPixels);
            QCOMPARE(many.nodes.size(), one.nodes.size());
            for (std::size_t k = 0; k < one.nodes.size(); ++k)
                QVERIFY(many.nodes[k].first == one.nodes[k].first &&
                        many.nodes[k].count == one.nodes[k].count &&
                        many.nodes[k].chainEnds == one.nodes[k].chainEnds);
            QCOMPARE(many.chains.size(), one.chains.size());
            for (std::size_t k = 0; k < one.chains.size(); ++k)
                QVERIFY(many.chains[k].first == one.chains[k].first &&
                        many.chains[k].count == one.chains[k].count &&
                        many.chains[k].from == one.chains[k].from &&
                        many.chains[k].to == one.chains[k].to);
        }
    }

    // One track between two pads at each angle and width: one segment from centre to centre, of
    // the drawn width, and both pads with their drills.
    void trackBetweenPads_data()
    {
        QTest::addColumn<double>("degrees");
        QTest::addColumn<double>("widthMils");
        QTest::addColumn<bool>("noisy");
        for (const bool noisy : {false, true})
            for (const double degrees : {0.0, 90.0, 45.0, 30.0, 163.0})
                for (const double width : {8.0, 16.0})
                    QTest::addRow("%g deg %g mil%s", degrees, width, noisy ? " noisy" : "")
                        << degrees << width << noisy;
        QTest::newRow("wide 90") << 90.0 << 50.0 << false;
        QTest::newRow("wide 0 noisy") << 0.0 << 50.0 << true;
    }
    void trackBetweenPads()
    {
        QFETCH(double, degrees);
        QFETCH(double, widthMils);
        QFETCH(bool, noisy);
        TrueBoard board;
        board.width = 400;
        board.height = 400;
        const double radians = degrees * M_PI / 180;
        const QPointF a = QPointF(200, 200) - QPointF(std::cos(radians), std::sin(radians)) * 140;
        const QPointF b = QPointF(200, 200) + QPointF(std::cos(radians), std::sin(radians)) * 140;
        // A via is smaller than a wide track: wide tracks end at a pad at each end.
        board.pads = {makePad(a, PadShape::Round, 90, 90, 40),
                      widthMils > 20 ? makePad(b, PadShape::Round, 80, 80, 40) : makeVia(b)};
        board.tracks.push_back({a, b, widthMils * pixelsPerMil});
        const CopperRows copper = noisy ? drawNoisyScan(board, 3) : drawBoard(board);
        const BoardObjects found = recogniseObjects(copper);

        QCOMPARE(found.tracks.size(), std::size_t(1));
        const TrackSegment &t = found.tracks.front();
        const bool forward = distance(t.from, a) < distance(t.from, b);
        QVERIFY2(distance(forward ? t.from : t.to, a) <= 1.5,
                 qPrintable(QString::number(t.from.x())));
        QVERIFY2(distance(forward ? t.to : t.from, b) <= 1.5,
                 qPrintable(QString::number(t.to.x())));
        QVERIFY2(std::abs(t.width - widthMils * pixelsPerMil) <= std::max(1.0, 0.1 * t.width),
                 qPrintable(QString::number(t.width)));
        QCOMPARE(found.pads.size(), std::size_t(2));
        const Pad *pad = padNear(found, a);
        const Pad *via = padNear(found, b);
        QVERIFY(pad && via);
        QVERIFY(padMatches(board.pads[0], *pad));
        QVERIFY(padMatches(board.pads[1], *via));
        QVERIFY(!pad->via && via->via == board.pads[1].via);
    }

    // Each pad shape alone, with and without a drill, upright and turned by 45 degrees, a square
    // with corners rounded by a quarter of its side (no disc), and with a track leading in (into a
    // turned pad's corner or side).
    void padShapes_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<double>("widthMils");
        QTest::addColumn<double>("heightMils");
        QTest::addColumn<double>("drillMils");
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("cornerShare");
        QTest::addColumn<bool>("withTrack");
        const struct
        {
            const char *name;
            PadShape shape;
            double w, h, drill, angle, corner = 0;
        } pads[] = {
            {"round drilled", PadShape::Round, 62, 62, 32, 0},
            {"round surface", PadShape::Round, 45, 45, 0, 0},
            {"square drilled", PadShape::Rect, 62, 62, 32, 0},
            {"rect surface", PadShape::Rect, 24, 70, 0, 0},
            {"rect wide", PadShape::Rect, 80, 50, 0, 0},
            {"oblong drilled", PadShape::Oblong, 64, 110, 40, 0},
            {"oblong surface", PadShape::Oblong, 100, 50, 0, 0},
            {"square drilled at 45", PadShape::Rect, 62, 62, 32, 45},
            {"rect surface at 45", PadShape::Rect, 24, 70, 0, 45},
            {"rect wide at 45", PadShape::Rect, 80, 50, 0, 45},
            {"oblong drilled at 45", PadShape::Oblong, 64, 110, 40, 45},
            {"oblong surface at 45", PadShape::Oblong, 100, 50, 0, 45},
            {"rounded square", PadShape::Rect, 40, 40, 0, 0, 0.25},
            {"rounded square at 45", PadShape::Rect, 60, 60, 0, 45, 0.25},
        };
        for (const auto &p : pads)
            for (const bool track : {false, true})
                QTest::addRow("%s%s", p.name, track ? " with track" : "")
                    << int(p.shape) << p.w << p.h << p.drill << p.angle << p.corner << track;
    }
    void padShapes()
    {
        QFETCH(int, shape);
        QFETCH(double, widthMils);
        QFETCH(double, heightMils);
        QFETCH(double, drillMils);
        QFETCH(double, angle);
        QFETCH(double, cornerShare);
        QFETCH(bool, withTrack);
        TrueBoard board;
        board.width = 300;
        board.height = 300;
        board.pads = {makePad({120.3, 150.6}, PadShape(shape), widthMils, heightMils, drillMils)};
        board.pads[0].angleDegrees = angle;
        board.padCorners = {cornerShare * std::min(board.pads[0].width, board.pads[0].height)};
        if (withTrack) {
            board.tracks.push_back({{120.3, 150.6}, {280, 150.6}, 7.2});
            board.pads.push_back(makeVia({280, 150.6}));
        }
        for (const bool noisy : {false, true}) {
            const CopperRows copper = noisy ? drawNoisyScan(board, 9) : drawBoard(board);
            const BoardObjects found = recogniseObjects(copper);
            const Pad *pad = padNear(found, board.pads[0].centre);
            QVERIFY2(pad, noisy ? "noisy" : "flat");
            QVERIFY2(padMatches(board.pads[0], *pad),
                     qPrintable(QStringLiteral("%1: %2 x %3 shape %4 drill %5 turned %6")
                                    .arg(noisy ? "noisy" : "flat")
                                    .arg(pad->width)
                                    .arg(pad->height)
                                    .arg(int(pad->shape))
                                    .arg(pad->drill)
                                    .arg(pad->angleDegrees)));
            QCOMPARE(found.pads.size(), board.pads.size());
            QCOMPARE(found.tracks.size(), board.tracks.size());
        }
    }

    // Rows of surface pads as footprints have them (sizes in mm at 600 dpi, corners rounded by a
    // quarter of the shorter side), each with a track leaving its outer end: every pad comes out
    // with its own size, though some are narrower than a lone pad may be, longer than four times
    // their width, or barely wider than their track.
    void padRows_data()
    {
        QTest::addColumn<double>("pitch");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<double>("trackWidth");
        QTest::addColumn<bool>("noisyToo");
        QTest::newRow("fine pitch") << 0.5 << QSizeF(0.3, 1.45) << 0.2 << true;
        QTest::newRow("small outline, wide tracks") << 1.27 << QSizeF(0.6, 1.95) << 0.5 << false;
        QTest::newRow("shrink small outline") << 0.65 << QSizeF(0.4, 1.45) << 0.25 << true;
        QTest::newRow("edge fingers") << 1.27 << QSizeF(0.56, 4.0) << 0.3 << true;
    }
    void padRows()
    {
        QFETCH(double, pitch);
        QFETCH(QSizeF, size);
        QFETCH(double, trackWidth);
        QFETCH(bool, noisyToo);
        const double mm = 600 / 25.4;
        TrueBoard board;
        board.width = 600;
        board.height = 400;
        for (int i = 0; i < 9; ++i) {
            Pad pad;
            pad.centre = {100.3 + i * pitch * mm, 150.6};
            pad.shape = PadShape::Rect;
            pad.width = size.width() * mm;
            pad.height = size.height() * mm;
            board.pads.push_back(pad);
            board.padCorners.push_back(0.25 * pad.width);
            // Every other pad's track goes on to a via, every third pad has none.
            if (i % 3 == 2)
                continue;
            const QPointF end = pad.centre + QPointF(0, pad.height / 2 + (2 + i % 2) * mm);
            board.tracks.push_back({pad.centre, end, trackWidth * mm});
        }
        for (const bool noisy : {false, true}) {
            if (noisy && !noisyToo)
                continue;
            const CopperRows copper = noisy ? drawNoisyScan(board, 4) : drawBoard(board);
            const BoardObjects found = recogniseObjects(copper);
            for (const Pad &truth : board.pads) {
                const Pad *pad = padNear(found, truth.centre);
                QVERIFY2(pad && padMatches(truth, *pad),
                         qPrintable(QStringLiteral("%1 at %2: %3 x %4 shape %5")
                                        .arg(noisy ? "noisy" : "flat")
                                        .arg(truth.centre.x())
                                        .arg(pad ? pad->width : 0)
                                        .arg(pad ? pad->height : 0)
                                        .arg(pad ? int(pad->shape) : -1)));
            }
            QCOMPARE(found.pads.size(), board.pads.size());
        }
    }

    // A track between a pad and a via, however short the copper showing between them, is one
    // track from centre to centre: both its ends lie within reach of both pads.
    void shortTrackBetweenPads_data()
    {
        QTest::addColumn<double>("gap");
        QTest::newRow("8 px") << 8.0;
        QTest::newRow("12 px") << 12.0;
        QTest::newRow("16 px") << 16.0;
        QTest::newRow("32 px") << 32.0;
    }
    void shortTrackBetweenPads()
    {
        QFETCH(double, gap);
        TrueBoard board;
        board.width = 200;
        board.height = 250;
        board.pads = {makePad({100.3, 60.6}, PadShape::Rect, 24, 76),
                      makeVia({100.3, 60.6 + 23 + gap + 8})};
        board.tracks.push_back({board.pads[0].centre, board.pads[1].centre, 8});
        const BoardObjects found = recogniseObjects(drawBoard(board));
        QCOMPARE(found.pads.size(), std::size_t(2));
        QCOMPARE(found.tracks.size(), std::size_t(1));
        const TrackSegment &track = found.tracks.front();
        QVERIFY(std::min(distance(track.from, board.pads[0].centre) +
                             distance(track.to, board.pads[1].centre),
                         distance(track.to, board.pads[0].centre) +
                             distance(track.from, board.pads[1].centre)) < 3);
        QVERIFY(std::abs(track.width - 8) <= 1.5);
    }

    // A pad too narrow or too long to stand alone is no pad without its row: a lone one, or a
    // line of letters' strokes, stays track or copper.
    void padsNeedingARowAlone_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<double>("pitch");
        QTest::addColumn<int>("count");
        QTest::newRow("lone fine pad") << QSizeF(7.1, 34.8) << 0.0 << 1;
        QTest::newRow("two fine pads") << QSizeF(7.1, 34.8) << 12.0 << 2;
        QTest::newRow("lone long pad") << QSizeF(13.2, 94.5) << 0.0 << 1;
    }
    void padsNeedingARowAlone()
    {
        QFETCH(QSizeF, size);
        QFETCH(double, pitch);
        QFETCH(int, count);
        TrueBoard board;
        board.width = 300;
        board.height = 300;
        for (int i = 0; i < count; ++i)
            board.pads.push_back(makePad({100.3 + i * pitch, 150.6}, PadShape::Rect,
                                         size.width() / pixelsPerMil,
                                         size.height() / pixelsPerMil));
        const BoardObjects found = recogniseObjects(drawBoard(board));
        QCOMPARE(found.pads.size(), std::size_t(0));
    }

    // Segments meeting end to end: straight runs of one width join (again and again), knots
    // shorter than half their width shrink away, lines round a speck become one; bends, changes
    // of width and junctions stay.
    void straightRunsJoin()
    {
        using Segments = std::vector<TrackSegment>;
        const struct
        {
            const char *name;
            Segments given;
            Segments expected;
        } cases[] = {
            {"straight pair",
             {{{0, 0}, {10, 0}, 5}, {{10, 0}, {30, 0.2}, 5}},
             {{{0, 0}, {30, 0.2}, 5}}},
            {"three in a row, the middle first",
             {{{10, 10}, {20, 20}, 4}, {{10, 10}, {0, 0}, 4}, {{30, 30}, {20, 20}, 4}},
             {{{0, 0}, {30, 30}, 4}}},
            {"ends within 1/256 pixel",
             {{{0, 0}, {10, 0}, 5}, {{10.001, 0}, {20, 0}, 5}},
             {{{0, 0}, {20, 0}, 5}}},
            {"bend",
             {{{0, 0}, {10, 0}, 5}, {{10, 0}, {10, 10}, 5}},
             {{{0, 0}, {10, 0}, 5}, {{10, 0}, {10, 10}, 5}}},
            {"other width",
             {{{0, 0}, {20, 0}, 5}, {{20, 0}, {40, 0}, 9}},
             {{{0, 0}, {20, 0}, 5}, {{20, 0}, {40, 0}, 9}}},
            {"junction",
             {{{0, 0}, {10, 0}, 5}, {{10, 0}, {20, 0}, 5}, {{10, 0}, {10, 10}, 5}},
             {{{0, 0}, {10, 0}, 5}, {{10, 0}, {20, 0}, 5}, {{10, 0}, {10, 10}, 5}}},
            {"knot",
             {{{0, 0}, {20, 0}, 6}, {{20, 0}, {21, 0}, 6}, {{21, 0}, {41, 0}, 6}},
             {{{0, 0}, {41, 0}, 6}}},
            {"knot at a bend",
             {{{0, 0}, {20, 0}, 6}, {{20, 0}, {21, 1}, 6}, {{21, 1}, {21, 30}, 6}},
             {{{0, 0}, {20.5, 0.5}, 6}, {{20.5, 0.5}, {21, 30}, 6}}},
            {"twins round a speck",
             {{{0, 0}, {30, 0}, 5}, {{30, 0}, {0, 0}, 6}},
             {{{0, 0}, {30, 0}, 6}}},
            {"dot", {{{5, 5}, {5, 5}, 4}}, {}},
        };
        auto same = [](const TrackSegment &a, const TrackSegment &b) {
            const bool ends = (distance(a.from, b.from) < 1e-9 && distance(a.to, b.to) < 1e-9) ||
                              (distance(a.from, b.to) < 1e-9 && distance(a.to, b.from) < 1e-9);
            return ends && std::abs(a.width - b.width) < 1e-9;
        };
        for (const auto &c : cases) {
            const Segments joined = joinStraightRuns(c.given);
            QString got;
            for (const TrackSegment &t : joined)
                got += QStringLiteral(" (%1,%2)-(%3,%4) %5")
                           .arg(t.from.x())
                           .arg(t.from.y())
                           .arg(t.to.x())
                           .arg(t.to.y())
                           .arg(t.width);
            const QString message = QStringLiteral("%1:%2").arg(c.name, got);
            QVERIFY2(joined.size() == c.expected.size(), qPrintable(message));
            for (const TrackSegment &e : c.expected)
                QVERIFY2(std::any_of(joined.begin(), joined.end(),
                                     [&](const TrackSegment &t) { return same(t, e); }),
                         qPrintable(message));
        }
    }

    // Three tracks that meet end at one point on the through track's centre line.
    void junctionMeetsAtOnePoint()
    {
        TrueBoard board;
        board.width = 400;
        board.height = 300;
        const QPointF left(40, 80), right(360, 80), meet(200, 80), down(200, 260);
        board.tracks = {{left, meet, 8.4}, {meet, right, 8.4}, {meet, down, 8.4}};
        board.pads = {makeVia(left), makeVia(right), makeVia(down)};
        const BoardObjects found = recogniseObjects(drawBoard(board));
        QCOMPARE(found.tracks.size(), std::size_t(3));
        for (const TrackSegment &t : found.tracks) {
            const QPointF end = distance(t.from, meet) < distance(t.to, meet) ? t.from : t.to;
            QVERIFY2(distance(end, meet) <= 1.5,
                     qPrintable(QStringLiteral("%1,%2").arg(end.x()).arg(end.y())));
        }
    }

    // Curves routed as many short chords come out as one arc between their vias; corners, sharp
    // or cut, however short their legs, stay straight, on a scan too. (Noise that forks a curve's
    // centre line leaves it straight pieces: measure_objects counts how often.)
    void curvesBecomeArcs_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("widthMils");
        QTest::addColumn<bool>("noisy");
        QTest::addColumn<bool>("arc");
        QTest::addRow("quarter r60") << "quarter 60" << 10.0 << false << true;
        QTest::addRow("quarter r30 wide") << "quarter 30" << 20.0 << false << true;
        QTest::addRow("half r45") << "half 45" << 8.0 << false << true;
        QTest::addRow("half r45 noisy") << "half 45" << 8.0 << true << true;
        for (const bool noisy : {false, true}) {
            const char *n = noisy ? " noisy" : "";
            QTest::addRow("corner 45%s", n) << "corner 45" << 10.0 << noisy << false;
            QTest::addRow("corner 90%s", n) << "corner 90" << 10.0 << noisy << false;
            QTest::addRow("cut corner%s", n) << "cut" << 10.0 << noisy << false;
        }
    }
    void curvesBecomeArcs()
    {
        QFETCH(QString, path);
        QFETCH(double, widthMils);
        QFETCH(bool, noisy);
        QFETCH(bool, arc);
        const QStringList words = path.split(' ');
        TrueBoard board;
        board.width = 300;
        board.height = 300;
        std::vector<QPointF> points;
        const QPointF centre(150, 150);
        if (words[0] == "corner") {
            const double turn = words[1].toDouble() * M_PI / 180;
            points = {{60, 150},
                      {110, 150},
                      QPointF(110, 150) + QPointF(std::cos(turn), std::sin(turn)) * 50};
        } else if (words[0] == "cut") {
            points = {{60, 150}, {130, 150}, {150, 170}, {150, 240}};
        } else {
            const double r = words[1].toDouble();
            const double sweep = words[0] == "half" ? M_PI : M_PI / 2;
            for (int step = 0; step <= 60; ++step) {
                const double a = M_PI - sweep * step / 60;
                points.push_back(centre + QPointF(std::cos(a), -std::sin(a)) * r);
            }
        }
        for (std::size_t i = 0; i + 1 < points.size(); ++i)
            board.tracks.push_back({points[i], points[i + 1], widthMils * pixelsPerMil});
        board.pads = {makeVia(points.front()), makeVia(points.back())};
        const CopperRows copper = noisy ? drawNoisyScan(board, 5) : drawBoard(board);
        const BoardObjects found = recogniseObjects(copper);

        QCOMPARE(found.pads.size(), std::size_t(2));
        if (!arc) {
            QCOMPARE(found.arcs.size(), std::size_t(0));
            QCOMPARE(found.tracks.size(), points.size() - 1);
            return;
        }
        QCOMPARE(found.arcs.size(), std::size_t(1));
        QCOMPARE(found.tracks.size(), std::size_t(0));
        const TrackArc &a = found.arcs.front();
        const double r = words[1].toDouble();
        const bool forward = distance(a.from, points.front()) < distance(a.from, points.back());
        QVERIFY(distance(forward ? a.from : a.to, points.front()) <= 1.5);
        QVERIFY(distance(forward ? a.to : a.from, points.back()) <= 1.5);
        QVERIFY2(std::abs(distance(a.middle, centre) - r) <= 1,
                 qPrintable(QString::number(distance(a.middle, centre))));
        QVERIFY2(std::abs(std::abs(arcSweep(a)) - (words[0] == "half" ? M_PI : M_PI / 2)) < 0.1,
                 qPrintable(QString::number(arcSweep(a))));
        QVERIFY2(std::abs(a.width - widthMils * pixelsPerMil) <= std::max(1.0, 0.1 * a.width),
                 qPrintable(QString::number(a.width)));
    }

    // Straight pieces of an arc either way round, short or past half a turn, stay on it and join.
    void arcPiecesFollowTheCircle_data()
    {
        QTest::addColumn<double>("startDegrees");
        QTest::addColumn<double>("sweepDegrees");
        QTest::addRow("quarter") << 0.0 << 90.0;
        QTest::addRow("quarter back") << 30.0 << -90.0;
        QTest::addRow("past half") << 200.0 << 250.0;
        QTest::addRow("past half back") << -10.0 << -300.0;
        QTest::addRow("slight") << 45.0 << 4.0;
    }
    void arcPiecesFollowTheCircle()
    {
        QFETCH(double, startDegrees);
        QFETCH(double, sweepDegrees);
        const QPointF centre(1000.5, -20.25);
        const double r = 80;
        auto at = [&](double degrees) {
            const double a = degrees * M_PI / 180;
            return centre + QPointF(std::cos(a), std::sin(a)) * r;
        };
        const TrackArc arc{at(startDegrees), at(startDegrees + sweepDegrees / 2),
                           at(startDegrees + sweepDegrees), 6};
        QVERIFY(std::abs(arcSweep(arc) * 180 / M_PI - sweepDegrees) < 1e-6);
        const std::vector<TrackSegment> pieces = arcPieces(arc, 0.1);
        QCOMPARE(pieces.front().from, arc.from);
        QCOMPARE(pieces.back().to, arc.to);
        double turned = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const TrackSegment &p = pieces[i];
            QCOMPARE(p.width, arc.width);
            if (i > 0)
                QCOMPARE(p.from, pieces[i - 1].to);
            QVERIFY(std::abs(distance(p.from, centre) - r) < 1e-6);
            QVERIFY(r - distance((p.from + p.to) / 2, centre) <= 0.1 + 1e-9);
            const QPointF u = p.from - centre, v = p.to - centre;
            turned += std::atan2(u.x() * v.y() - u.y() * v.x(), QPointF::dotProduct(u, v));
        }
        QVERIFY(std::abs(turned * 180 / M_PI - sweepDegrees) < 1e-6);
    }

    // A pour with a relief pad and a bare hole: the pad is found, the spokes and the pour with
    // its hole are a pour; letters stay copper.
    void poursAndLettersStayCopper()
    {
        TrueBoard board;
        board.width = 600;
        board.height = 400;
        board.pours.push_back({QRectF(40, 40, 400, 250), 8.4, 7.2});
        board.pads = {makePad({160, 160}, PadShape::Round, 66, 66, 35)};
        board.textStrokes = {{{480, 60}, {480, 110}, 5.4},
                             {{480, 60}, {510, 60}, 5.4},
                             {{480, 85}, {505, 85}, 5.4},
                             {{480, 110}, {510, 110}, 5.4}};
        const CopperRows copper = drawBoard(board);
        const BoardObjects found = recogniseObjects(copper);
        QCOMPARE(found.tracks.size(), std::size_t(0));
        QCOMPARE(found.pads.size(), std::size_t(1));
        QVERIFY(padMatches(board.pads[0], found.pads[0]));
        // The pour (with its relief gap) is one piece, the letter the rest.
        QCOMPARE(findRunComponents(found.pours, false).count, std::uint32_t(1));
        QCOMPARE(findRunComponents(found.rest, false).count, std::uint32_t(1));
        const std::vector<bool> pour = pixelsOf(found.pours);
        const std::vector<bool> rest = pixelsOf(found.rest);
        const std::vector<bool> copperPixels = pixelsOf(copper);
        for (std::size_t i = 0; i < rest.size(); ++i)
            QVERIFY((!rest[i] && !pour[i]) || copperPixels[i]);
        QVERIFY(pour[std::size_t(250 * 600 + 41)]);   // the pour's edge
        QVERIFY(!pour[std::size_t(160 * 600 + 160)]); // the drill
        QVERIFY(rest[std::size_t(85 * 600 + 480)]);   // the letter
    }

    // A pour cleared tightly round two rows of relief pads narrows to necks between them: no
    // track lies in it, it is one piece, and a track leaving it for a pad outside stays a track.
    void tightPourHoldsNoTracks_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::newRow("600 dpi") << 600.0;
        QTest::newRow("1200 dpi") << 1200.0;
    }
    void tightPourHoldsNoTracks()
    {
        QFETCH(double, dpi);
        const double mm = dpi / 25.4;
        TrueBoard board;
        board.width = int(40 * mm);
        board.height = int(16 * mm);
        const QRectF area(2 * mm, 2 * mm, 24 * mm, 11 * mm);
        board.pours.push_back({area, 0.3 * mm, 0.4 * mm});
        const auto pad = [&](QPointF centre, PadShape shape, double size, double drill) {
            Pad p;
            p.centre = centre;
            p.shape = shape;
            p.width = p.height = size * mm;
            p.drill = drill * mm;
            board.pads.push_back(p);
        };
        for (int row = 0; row < 2; ++row)
            for (int i = 0; i < 7; ++i)
                pad(area.topLeft() + QPointF(3 + 2.54 * i, 4 + 2.54 * row) * mm, PadShape::Round,
                    1.7, 1.0);
        const QPointF outside(35 * mm, 7.5 * mm);
        board.tracks.push_back({QPointF(area.right() - 2 * mm, outside.y()), outside, 0.4 * mm});
        pad(outside, PadShape::Rect, 1.5, 0);
        const CopperRows copper = drawBoard(board);
        RecognitionSettings settings;
        settings.dotsPerInch = dpi;
        const BoardObjects found = recogniseObjects(copper, settings);
        const ObjectScores scores = scoreObjects(board, copper, found);
        qInfo("%s", qPrintable(scores.summary()));
        QCOMPARE(scores.foundInPours, 0.0);
        QCOMPARE(scores.padsFound, 1.0);
        QCOMPARE(findRunComponents(found.pours, false).count, std::uint32_t(1));
        QVERIFY(found.pours.pixelCount() > 0.5 * area.width() * area.height());
        // The part of the track outside the pour.
        QVERIFY(scores.trackFound >= 0.7);
        QVERIFY(scores.overlap >= 0.98);
    }

    // Specks of a few pixels are flaws and go; a blob a little larger is copper and stays.
    void specksGoBlobsStay()
    {
        const CopperRows copper = CopperRows::fromText({
            "............", //
            ".##.....####", //
            ".##.....####", //
            "........####", //
            "........####", //
            "............", //
        });
        const BoardObjects found = recogniseObjects(copper);
        QCOMPARE(found.rest.pixelCount(), 16);
        QCOMPARE(found.rest.row(1)[0], (PixelRun{8, 12}));
    }

    void emptyAndFullPictures()
    {
        const BoardObjects none = recogniseObjects(CopperRows::fromText({"....", "...."}));
        QVERIFY(none.tracks.empty() && none.pads.empty());
        QCOMPARE(none.rest.height(), 2);
        QCOMPARE(none.rest.pixelCount(), 0);
        TrueBoard board;
        board.width = 300;
        board.height = 200;
        board.pours.push_back({QRectF(0, 0, 300, 200), 0, 0});
        const CopperRows full = drawBoard(board);
        const BoardObjects pour = recogniseObjects(full);
        QVERIFY(pour.tracks.empty() && pour.pads.empty());
        QCOMPARE(pour.pours.pixelCount(), full.pixelCount());
        QCOMPARE(pour.rest.pixelCount(), 0);
    }

    // Rows of alike pads become parts numbered along their rows; a first pin of another shape
    // starts the numbers, places of pads not found are counted, two rows side by side are one part
    // numbered round it counter-clockwise. Parts are labelled 1, 2, ... in the table, 0 alone.
    void padRowsBecomeParts_data()
    {
        QTest::addColumn<std::vector<Pad>>("pads");
        QTest::addColumn<QList<int>>("parts");
        QTest::addColumn<QList<int>>("numbers");
        const auto pad = [](double x, double y, PadShape shape, double w, double h,
                            double drill = 0) {
            Pad p;
            p.centre = {x, y};
            p.shape = shape;
            p.width = w;
            p.height = h;
            p.drill = drill;
            return p;
        };
        std::vector<Pad> row;
        for (int i = 0; i < 5; ++i)
            row.push_back(pad(100 + 30 * i, 100, PadShape::Rect, 15, 40));
        QTest::newRow("row from the left")
            << row << QList<int>{1, 1, 1, 1, 1} << QList<int>{1, 2, 3, 4, 5};
        std::vector<Pad> column;
        for (int i = 3; i >= 0; --i)
            column.push_back(pad(100, 100 + 30 * i, PadShape::Oblong, 40, 20));
        QTest::newRow("column from the top")
            << column << QList<int>{1, 1, 1, 1} << QList<int>{4, 3, 2, 1};
        std::vector<Pad> marked;
        for (int i = 0; i < 4; ++i)
            marked.push_back(pad(100 + 60 * i, 100, PadShape::Round, 40, 40, 20));
        marked.push_back(pad(340, 100, PadShape::Rect, 40, 40, 20));
        QTest::newRow("first pin marked at the right")
            << marked << QList<int>{1, 1, 1, 1, 1} << QList<int>{5, 4, 3, 2, 1};
        std::vector<Pad> gap = {pad(100, 100, PadShape::Rect, 15, 40),
                                pad(130, 100, PadShape::Rect, 15, 40),
                                pad(190, 100, PadShape::Rect, 15, 40)};
        QTest::newRow("a place not found") << gap << QList<int>{1, 1, 1} << QList<int>{1, 2, 4};
        std::vector<Pad> dip;
        for (int i = 0; i < 4; ++i) {
            dip.push_back(
                pad(100, 100 + 60 * i, i == 0 ? PadShape::Rect : PadShape::Oblong, 60, 40, 20));
            dip.push_back(pad(280, 100 + 60 * i, PadShape::Oblong, 60, 40, 20));
        }
        QTest::newRow("two rows from the marked pin")
            << dip << QList<int>{1, 1, 1, 1, 1, 1, 1, 1} << QList<int>{1, 8, 2, 7, 3, 6, 4, 5};
        // Four sides of three, the columns' pads the rows' turned a quarter.
        std::vector<Pad> qfp;
        for (int i = 0; i < 3; ++i) {
            qfp.push_back(pad(100, 130 + 20 * i, PadShape::Rect, 30, 10)); // left, down
            qfp.push_back(pad(130 + 20 * i, 210, PadShape::Rect, 10, 30)); // bottom, right
            qfp.push_back(pad(210, 130 + 20 * i, PadShape::Rect, 30, 10)); // right
            qfp.push_back(pad(130 + 20 * i, 100, PadShape::Rect, 10, 30)); // top
        }
        QTest::newRow("four sides round from the top left")
            << qfp << QList<int>(12, 1) << QList<int>{1, 4, 9, 12, 2, 5, 8, 11, 3, 6, 7, 10};
        std::vector<Pad> chips = {
            pad(100, 100, PadShape::Rect, 20, 25), pad(140, 100, PadShape::Rect, 20, 25),
            pad(100, 160, PadShape::Rect, 20, 25), pad(140, 160, PadShape::Rect, 20, 25)};
        QTest::newRow("two-pad parts side by side stay apart")
            << chips << QList<int>{1, 1, 2, 2} << QList<int>{1, 2, 1, 2};
        std::vector<Pad> apart = {
            pad(100, 100, PadShape::Rect, 20, 25), pad(500, 100, PadShape::Rect, 20, 25),
            pad(100, 300, PadShape::Rect, 20, 25), pad(130, 300, PadShape::Rect, 30, 25),
            pad(160, 300, PadShape::Rect, 20, 25)};
        QTest::newRow("far apart or unlike stay alone")
            << apart << QList<int>{0, 0, 0, 0, 0} << QList<int>{0, 0, 0, 0, 0};
    }
    void padRowsBecomeParts()
    {
        QFETCH(std::vector<Pad>, pads);
        QFETCH(QList<int>, parts);
        QFETCH(QList<int>, numbers);
        groupPadRows(pads, RecognitionSettings());
        for (std::size_t i = 0; i < pads.size(); ++i) {
            QCOMPARE(pads[i].number, numbers[qsizetype(i)]);
            QCOMPARE(pads[i].footprint == 0, parts[qsizetype(i)] == 0);
            for (std::size_t j = 0; j < pads.size(); ++j)
                QCOMPARE(pads[i].footprint == pads[j].footprint,
                         parts[qsizetype(i)] == parts[qsizetype(j)]);
        }
    }

    // A recognition told to stop returns before its costly steps, with nothing found.
    void cancelledRecognitionStops()
    {
        const CopperRows copper = drawBoard(sampleBoard());
        std::atomic<bool> cancelled = true;
        RecognitionSettings settings;
        settings.cancelled = &cancelled;
        const BoardObjects stopped = recogniseObjects(copper, settings);
        QVERIFY(stopped.tracks.empty() && stopped.pads.empty());
        cancelled = false;
        const BoardObjects whole = recogniseObjects(copper, settings);
        QVERIFY(!whole.tracks.empty() && !whole.pads.empty());
    }

    // The copper of a picture as a conversion takes it: runs of list items that touch are one.
    void copperOfPictureJoinsItems()
    {
        const QList<const char *> rows = {"rrbb.gr.", "..b.rgg.", "bbbbbbbb"};
        QImage picture(8, int(rows.size()), QImage::Format_BGR888);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixelColor(x, y,
                                      rows[y][x] == 'r'   ? Qt::red
                                      : rows[y][x] == 'b' ? Qt::blue
                                      : rows[y][x] == 'g' ? Qt::green
                                                          : Qt::white);
        const ColourMatcher matcher({PickedColour{traceColourFromRgb(255, 0, 0)},
                                     PickedColour{traceColourFromRgb(0, 0, 255)}});
        const std::optional<CopperRows> copper = copperOfPicture(picture, matcher);
        QVERIFY(copper);
        QCOMPARE(copper->width(), 8);
        QCOMPARE(copper->height(), 3);
        const auto runsOf = [&](int row) {
            const auto runs = copper->row(row);
            return std::vector<PixelRun>(runs.begin(), runs.end());
        };
        QCOMPARE(runsOf(0), (std::vector<PixelRun>{{0, 4}, {6, 7}}));
        QCOMPARE(runsOf(1), (std::vector<PixelRun>{{2, 3}, {4, 5}}));
        QCOMPARE(runsOf(2), (std::vector<PixelRun>{{0, 8}}));

        int rowsAsked = 0;
        QVERIFY(!copperOfPicture(picture, matcher, [&] { return ++rowsAsked > 2; }));
        QCOMPARE(rowsAsked, 3);
    }

    // The whole sample board against the product's goals, flat and as a noisy scan.
    void sampleBoardScores_data()
    {
        QTest::addColumn<bool>("noisy");
        QTest::newRow("flat") << false;
        QTest::newRow("noisy") << true;
    }
    void sampleBoardScores()
    {
        QFETCH(bool, noisy);
        const TrueBoard board = sampleBoard();
        const CopperRows copper = noisy ? drawNoisyScan(board, 17) : drawBoard(board);
        const ObjectScores scores = scoreObjects(board, copper, recogniseObjects(copper));
        qInfo("%s", qPrintable(scores.summary()));
        QVERIFY(scores.trackFound >= 0.9);
        QVERIFY(scores.foundOnObjects >= 0.95);
        QVERIFY(scores.padsReal >= 0.95);
        QVERIFY(scores.padsFound >= 0.9);
        QVERIFY(scores.overlap >= (noisy ? 0.95 : 0.97));
        QCOMPARE(scores.foundInPours, 0.0);
    }
};

QTEST_GUILESS_MAIN(TestObjects)
#include "test_objects.moc"
