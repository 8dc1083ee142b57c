#include "BitmapFiles.h"
#include "CopperGrid.h"
#include "ObjectBoards.h"
#include "OstrelError.h"
#include "TwoSidedArtwork.h"
#include "sides/CopperWarp.h"
#include "sides/HoleAlignment.h"
#include "sides/TwoSidedBoard.h"

#include <QLineF>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <map>

Q_DECLARE_METATYPE(SideTransform)

namespace {

// How far the found transform puts the bottom's holes from where the true one does: the RMS
// over the top's holes, in pixels of the top.
double rmsAgainst(const SideTransform &found, const SideTransform &truth, const TrueBoard &top)
{
    double sum = 0;
    int holes = 0;
    for (const Pad &pad : top.pads)
        if (pad.drill > 0) {
            const QPointF d = found.map(truth.unmap(pad.centre)) - pad.centre;
            sum += d.x() * d.x() + d.y() * d.y();
            ++holes;
        }
    return std::sqrt(sum / holes);
}

// The copper with a hole cut into it, `reach` pixels from its centre: round, or a square on its
// corner.
CopperRows withHole(const CopperRows &copper, QPointF centre, double reach, bool round)
{
    CopperRows cut(copper.width());
    for (std::int32_t r = 0; r < copper.height(); ++r) {
        const double dy = std::abs(r + 0.5 - centre.y());
        std::int32_t holeFirst = 0, holeEnd = 0;
        if (dy < reach) {
            const double half = round ? std::sqrt(reach * reach - dy * dy) : reach - dy;
            holeFirst = std::int32_t(std::ceil(centre.x() - half - 0.5));
            holeEnd = std::int32_t(std::floor(centre.x() + half - 0.5)) + 1;
        }
        for (const PixelRun &run : copper.row(r)) {
            if (run.end <= holeFirst || run.first >= holeEnd) {
                cut.addRun(run);
                continue;
            }
            if (run.first < holeFirst)
                cut.addRun({run.first, holeFirst});
            if (run.end > holeEnd)
                cut.addRun({holeEnd, run.end});
        }
        cut.endRow();
    }
    return cut;
}

} // namespace

class TestTwoSides : public QObject
{
    Q_OBJECT

private slots:
    void alignsTheBottomByItsHoles_data();
    void alignsTheBottomByItsHoles();
    void refusesSidesThatDoNotAlign_data();
    void refusesSidesThatDoNotAlign();
    void converterWritesOneTwoLayerBoard();
    void netsJoinBothSides_data();
    void netsJoinBothSides();
    void netlistHoldsEveryPadWithItsNet();
    void warpTakesEachPixelFromUnderItsCentre_data();
    void warpTakesEachPixelFromUnderItsCentre();
};

void TestTwoSides::alignsTheBottomByItsHoles_data()
{
    QTest::addColumn<double>("degrees");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<bool>("noisy");
    QTest::newRow("turned and shifted") << 2.49 << 1.0003 << QPointF(37.1, -20.8) << false;
    QTest::newRow("scan noise") << -3.2 << 1.0 << QPointF(-40, 35) << true;
    QTest::newRow("square") << 0.0 << 1.0 << QPointF(0, 0) << false;
    QTest::newRow("far turned, other scale") << 9.5 << 0.97 << QPointF(20, 40) << true;
    QTest::newRow("turned the other way, larger") << -9.8 << 1.04 << QPointF(-25, -10) << false;
}

void TestTwoSides::alignsTheBottomByItsHoles()
{
    QFETCH(double, degrees);
    QFETCH(double, scale);
    QFETCH(QPointF, offset);
    QFETCH(bool, noisy);
    const Artwork art = sampleArtwork();
    const QSize scanSize(1700, 1300);
    const SideTransform truth = trueTransform(degrees, scale, offset, art.top, scanSize);
    const TrueBoard scan = mirroredScan(art.bottom, truth, scanSize);

    SideCopper top{noisy ? drawNoisyScan(art.top, 5) : drawBoard(art.top), 600};
    SideCopper bottom{noisy ? drawNoisyScan(scan, 6) : drawBoard(scan), 600 / scale};
    const TwoSidedBoard board = buildTwoSidedBoard(std::move(top), std::move(bottom), {});

    QVERIFY(board.alignment);
    const double rms = rmsAgainst(board.transform, truth, art.top);
    QVERIFY2(rms <= 0.5, qPrintable(QStringLiteral("%1 px from the true transform").arg(rms)));
    QVERIFY2(board.alignment->rmsPixels <= 0.5,
             qPrintable(QString::number(board.alignment->rmsPixels)));
    QVERIFY(std::abs(board.transform.angleDegrees - degrees) < 0.05);
    QVERIFY(std::abs(board.transform.scale - scale) < 0.001);
}

void TestTwoSides::refusesSidesThatDoNotAlign_data()
{
    QTest::addColumn<std::vector<QPointF>>("bottom");
    QTest::addColumn<QString>("message");
    const std::vector<QPointF> top{{100, 100}, {900, 120}, {500, 700}, {130, 650}, {880, 690}};
    QTest::newRow("two holes") << std::vector<QPointF>{{100, 100}, {900, 120}}
                               << QStringLiteral("at least 3 on each");
    // The same holes, but the bottom's are spread as no similarity spreads the top's.
    QTest::newRow("no one transform")
        << std::vector<QPointF>{{100, 100}, {900, 120}, {560, 640}, {60, 700}, {940, 610}}
        << QStringLiteral("aligning the sides needs at least 3");
}

void TestTwoSides::refusesSidesThatDoNotAlign()
{
    QFETCH(std::vector<QPointF>, bottom);
    QFETCH(QString, message);
    const std::vector<QPointF> top{{100, 100}, {900, 120}, {500, 700}, {130, 650}, {880, 690}};
    try {
        alignHoles(top, bottom, AlignmentLimits());
        QFAIL("aligned");
    } catch (const OstrelError &error) {
        QVERIFY2(error.message().contains(message), qPrintable(error.message()));
    }
}

void TestTwoSides::converterWritesOneTwoLayerBoard()
{
    const Artwork art = sampleArtwork();
    const QSize scanSize(1700, 1300);
    const SideTransform truth = trueTransform(2.49, 1.0, {37.1, -20.8}, art.top, scanSize);
    QTemporaryDir dir;
    const QString top = dir.filePath("top.bmp"), bottom = dir.filePath("bottom.bmp");
    writeBitmap24(pictureOf(drawBoard(art.top), false), top);
    // As scanned: seen from below, so mirrored against the top.
    writeBitmap24(pictureOf(drawBoard(mirroredScan(art.bottom, truth, scanSize)), true), bottom);

    const QString output = dir.filePath("board.kicad_pcb");
    QProcess convert;
    convert.start(OSTREL_CONVERT, {"-c", "#C87533", "-x", "600", "-y", "600", top, "--bottom",
                                   bottom, "-f", "KICAD", "--shapes", "objects", output});
    QVERIFY(convert.waitForFinished(300000));
    const QString errors = QString::fromLocal8Bit(convert.readAllStandardError());
    QCOMPARE(convert.exitCode(), 0);
    const QRegularExpression report(QStringLiteral(
        "bottom: mirrored, turned 2\\.(4|5)\\d\u00b0, shift -?\\d+\\.\\d, -?\\d+\\.\\d px, scale "
        "1\\.00\\d\\d, (\\d+) holes, RMS 0\\.\\d\\d px\n"));
    const auto match = report.match(errors);
    QVERIFY2(match.hasMatch(), qPrintable(errors));

    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray board = file.readAll();
    // Every hole once, through both layers; the bottom's tracks on the bottom layer.
    int drilled = 0;
    for (const Pad &pad : art.top.pads)
        drilled += pad.drill > 0;
    const int holes = int(board.count("(drill "));
    QCOMPARE(holes, drilled + 3);
    QVERIFY(board.count("(layer \"B.Cu\") (net") >= int(art.bottom.tracks.size()));

    // Holes that fit no transform: exit 1, a message, no file.
    const QString lost = dir.filePath("lost.kicad_pcb");
    TrueBoard bare;
    bare.width = 1700;
    bare.height = 1300;
    writeBitmap24(pictureOf(drawBoard(bare), true), bottom);
    convert.start(OSTREL_CONVERT, {"-q", "-c", "#C87533", "-x", "600", "-y", "600", top, "--bottom",
                                   bottom, "--shapes", "objects", lost});
    QVERIFY(convert.waitForFinished(300000));
    QCOMPARE(convert.exitCode(), 1);
    QVERIFY(QString::fromLocal8Bit(convert.readAllStandardError()).contains("--bottom-transform"));
    QVERIFY(!QFile::exists(lost));
}

void TestTwoSides::netsJoinBothSides_data()
{
    QTest::addColumn<double>("degrees");
    QTest::addColumn<bool>("noisy");
    QTest::addColumn<bool>("oddVia");     // the via from the top to the bottom's surface pad
    QTest::addColumn<bool>("filledHole"); // B2's hole on the bottom
    QTest::addColumn<bool>("pourHole");   // a bare hole through the top's pour and one under it
    // V1 on the top a square blot so many mils wide, shifted left along its track, no hole.
    QTest::addColumn<double>("blotMils");
    QTest::addColumn<double>("blotShift");
    QTest::newRow("square") << 0.0 << false << false << false << false << 0.0 << 0.0;
    QTest::newRow("turned, scan noise") << -3.2 << true << false << false << false << 0.0 << 0.0;
    // The bottom shows a surface pad where the top shows B2 with its hole: one pad.
    QTest::newRow("hole filled on the bottom")
        << 1.0 << false << false << true << false << 0.0 << 0.0;
    // A mounting hole, bare: no ring round it, so it joins nothing.
    QTest::newRow("bare hole through pours")
        << -1.0 << false << false << false << true << 0.0 << 0.0;
    // Too far from round for the recognition of either side: the holes of both sides, one over
    // the other, make it a via.
    QTest::newRow("via hole a diamond on both sides")
        << 2.0 << false << true << false << false << 0.0 << 0.0;
    // The top's surface pad is the via the bottom shows: one via, where the bottom has it.
    QTest::newRow("via a surface pad on the top")
        << 1.5 << false << false << false << false << 26.0 << 7.0;
}

void TestTwoSides::netsJoinBothSides()
{
    QFETCH(double, degrees);
    QFETCH(bool, noisy);
    QFETCH(bool, oddVia);
    QFETCH(bool, filledHole);
    QFETCH(bool, pourHole);
    QFETCH(double, blotMils);
    QFETCH(double, blotShift);
    const bool viaBlot = blotMils > 0;
    NetArtwork n = netArtwork();
    const QPointF v1(800, 200);
    if (viaBlot)
        for (Pad &pad : n.art.top.pads)
            if (pad.centre == v1) {
                pad.centre.rx() -= blotShift;
                pad.shape = PadShape::Rect;
                pad.width = pad.height = blotMils * pixelsPerMil;
                pad.drill = 0;
                pad.via = false;
            }
    const QSize scanSize(1300, 1000);
    const SideTransform truth = trueTransform(degrees, 1, {-30, 25}, n.art.top, scanSize);
    TrueBoard scan = mirroredScan(n.art.bottom, truth, scanSize);
    if (filledHole)
        for (Pad &pad : scan.pads)
            if (QLineF(pad.centre, truth.unmap({300, 600})).length() < 1)
                pad.drill = 0;
    const QPointF mountingHole(1000, 800);
    if (pourHole)
        scan.tracks.push_back({truth.unmap({600, 800}), truth.unmap({1100, 800}), 70});
    SideCopper top{noisy ? drawNoisyScan(n.art.top, 7) : drawBoard(n.art.top), 600};
    SideCopper bottom{noisy ? drawNoisyScan(scan, 8) : drawBoard(scan), 600};
    if (pourHole) {
        top.copper = withHole(top.copper, mountingHole, 8, true);
        bottom.copper = withHole(bottom.copper, truth.unmap(mountingHole), 8, true);
    }
    if (oddVia) {
        const QPointF via = v1;
        top.copper = withHole(top.copper, via, 6, false);
        bottom.copper = withHole(bottom.copper, truth.unmap(via), 6, false);
        // Without the holes of both sides it is no via.
        const RecognitionSettings settings;
        for (const CopperRows *side : {&top.copper, &bottom.copper})
            for (const Pad &pad : recogniseObjects(*side, settings).pads)
                QVERIFY(QLineF(pad.centre, side == &top.copper ? via : truth.unmap(via)).length() >
                        10);
    }
    const TwoSidedBoard board = buildTwoSidedBoard(std::move(top), std::move(bottom), {});

    for (const Pad &p : board.top.pads)
        if (QLineF(p.centre, v1).length() < 30)
            qDebug() << "top" << p.centre << p.width << p.height << p.drill;
    for (const Pad &p : board.bottom.pads)
        if (QLineF(p.centre, v1).length() < 30)
            qDebug() << "bottom" << p.centre << p.width << p.height << p.drill;
    QCOMPARE(board.netCount, 5);
    // Each true pad is found once, on one side; pads share a written net exactly when they share
    // a true one, and the lone pad has none.
    std::map<int, int> writtenNet; // by true net
    for (const auto &[at, net] : n.padNets) {
        QList<int> found;
        const auto look = [&](const std::vector<Pad> &pads, const std::vector<std::int32_t> &nets) {
            for (std::size_t i = 0; i < pads.size(); ++i)
                if (QLineF(pads[i].centre, at).length() < 6)
                    found.append(nets[i]);
        };
        look(board.top.pads, board.topPadNets);
        look(board.bottom.pads, board.bottomPadNets);
        const QString where = QStringLiteral("pad at %1,%2").arg(at.x()).arg(at.y());
        QVERIFY2(found.size() == 1, qPrintable(where));
        if (net == 0) {
            QVERIFY2(found[0] == 0, qPrintable(where));
            continue;
        }
        QVERIFY2(found[0] > 0, qPrintable(where));
        const auto [known, added] = writtenNet.emplace(net, found[0]);
        QVERIFY2(known->second == found[0], qPrintable(where));
    }
    if (viaBlot) {
        const auto drilledAtV1 = [&](const std::vector<Pad> &pads) {
            return std::any_of(pads.begin(), pads.end(), [&](const Pad &pad) {
                return pad.drill > 0 && QLineF(pad.centre, v1).length() < 1.5;
            });
        };
        QVERIFY(drilledAtV1(board.top.pads) || drilledAtV1(board.bottom.pads));
    }
    // Named by their first pads from the top: S1 (y 450) comes before B4 (y 600).
    QCOMPARE(writtenNet, (std::map<int, int>{{1, 1}, {2, 2}, {3, 3}, {4, 5}, {5, 4}}));
    // Tracks carry their copper's net; the pour carries the net it joins.
    for (std::size_t i = 0; i < board.top.tracks.size(); ++i)
        QVERIFY(board.topTrackNets[i] >= 1);
    for (std::size_t i = 0; i < board.bottom.tracks.size(); ++i) {
        const QPointF middle = (board.bottom.tracks[i].from + board.bottom.tracks[i].to) / 2;
        QCOMPARE(board.bottomTrackNets[i], writtenNet[middle.x() > 700 ? 3 : 2]);
    }
    QCOMPARE(board.topNetAt({1050, 800}), writtenNet[4]);
    QCOMPARE(board.bottomNetAt({1050, 800}), 0);
}

// The IPC-D-356A netlist: a record in fixed columns for every pad and via, placed where the pad
// is, through-hole ones reachable from both sides, and the pads of one net under one name.
void TestTwoSides::netlistHoldsEveryPadWithItsNet()
{
    const NetArtwork n = netArtwork();
    const QSize scanSize(1300, 1000);
    const SideTransform truth = trueTransform(-3.2, 1, {-40, 35}, n.art.top, scanSize);
    QTemporaryDir dir;
    const QString top = dir.filePath("top.bmp"), bottom = dir.filePath("bottom.bmp");
    writeBitmap24(pictureOf(drawBoard(n.art.top), false), top);
    writeBitmap24(pictureOf(drawBoard(mirroredScan(n.art.bottom, truth, scanSize)), true), bottom);
    const QString output = dir.filePath("board.ipc");
    QProcess convert;
    convert.start(OSTREL_CONVERT, {"-q", "-c", "#C87533", top, "--bottom", bottom, output});
    QVERIFY(convert.waitForFinished(300000));
    QVERIFY2(convert.exitCode() == 0, convert.readAllStandardError().constData());
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArrayList lines = file.readAll().split('\n');
    QCOMPARE(lines.at(lines.size() - 2), QByteArray("999"));
    QVERIFY(lines.contains("P  UNITS CUST 1"));

    std::map<std::size_t, QByteArray> netOf; // by the true pad
    for (const QByteArray &line : lines) {
        QVERIFY2(line.size() <= 80, line.constData());
        if (!line.startsWith("317") && !line.startsWith("327"))
            continue;
        const auto field = [&](int first, int last) {
            return line.mid(first - 1, last - first + 1).trimmed();
        };
        // Thousandths of a millimetre, y up from the picture's bottom edge.
        const QPointF at(field(43, 49).toDouble() / 1000 * 600 / 25.4,
                         n.art.top.height - field(51, 57).toDouble() / 1000 * 600 / 25.4);
        const bool drilled = line.startsWith("317");
        // The one bottom surface pad (T1) lies left of the top's two.
        QCOMPARE(field(39, 41), drilled        ? QByteArray("A00")
                                : at.x() < 850 ? QByteArray("A02")
                                               : QByteArray("A01"));
        QCOMPARE(field(33, 33), drilled ? QByteArray("D") : QByteArray());
        for (std::size_t i = 0; i < n.padNets.size(); ++i)
            if (QLineF(at, n.padNets[i].first).length() < 3)
                QVERIFY2(netOf.emplace(i, field(4, 17)).second, line.constData());
    }
    QCOMPARE(netOf.size(), n.padNets.size());
    for (std::size_t i = 0; i < n.padNets.size(); ++i) {
        if (n.padNets[i].second == 0)
            QCOMPARE(netOf[i], QByteArray("N/C"));
        for (std::size_t j = 0; j < n.padNets.size(); ++j)
            if (n.padNets[i].second != 0 && n.padNets[j].second != 0)
                QCOMPARE(netOf[i] == netOf[j], n.padNets[i].second == n.padNets[j].second);
    }
}

void TestTwoSides::warpTakesEachPixelFromUnderItsCentre_data()
{
    QTest::addColumn<SideTransform>("transform");
    QTest::newRow("as it is") << SideTransform{};
    QTest::newRow("shifted") << SideTransform{0, 7.3, -4.6, 1};
    QTest::newRow("turned") << SideTransform{2.49, 37.1, -20.8, 1.0003};
    QTest::newRow("turned back, larger") << SideTransform{-9.8, -3, 12, 1.04};
    QTest::newRow("far turned, smaller") << SideTransform{33, 40, -30, 0.97};
}

// Blobs of copper, each pixel of the top taken from the bottom pixel under its centre, as
// brute force finds it.
void TestTwoSides::warpTakesEachPixelFromUnderItsCentre()
{
    QFETCH(SideTransform, transform);
    QRandomGenerator random(11);
    const CopperGrid bottom = CopperGrid::random(random, 150, 110, 45, 4);
    const CopperGrid warped(warpCopper(bottom.rows(), transform, 170, 120));
    CopperGrid expected(170, 120);
    for (std::int32_t y = 0; y < 120; ++y)
        for (std::int32_t x = 0; x < 170; ++x) {
            const QPointF p = transform.unmap({x + 0.5, y + 0.5});
            expected.at(x, y) =
                bottom.copper(std::int32_t(std::floor(p.x())), std::int32_t(std::floor(p.y())));
        }
    QCOMPARE(warped.text(), expected.text());
}

QTEST_GUILESS_MAIN(TestTwoSides)
#include "test_two_sides.moc"
