#include "KicadFootprint.h"
#include "ObjectBoards.h"
#include "ObjectMetrics.h"
#include "RealBoards.h"
#include "objects/RunComponents.h"

#include <QTest>
#include <algorithm>

namespace {

// Pads of every kind the reader meets, and the kinds it leaves out.
const char *const mixedFootprint = R"((footprint "Mixed_Test" (version 20211014) (generator pcbnew)
  (layer "F.Cu")
  (fp_text reference "REF**" (at 0 -3.4) (layer "F.SilkS") (effects (font (size 1 1))))
  (pad "1" smd rect (at -2.475 -1.905 90) (size 1.95 0.6) (layers "F.Cu" "F.Paste" "F.Mask"))
  (pad "2" smd roundrect (at 0.825 0) (size 0.8 0.95) (layers "F.Cu" "F.Mask")
    (roundrect_rratio 0.25) (tstamp 958f80d5))
  (pad "3" thru_hole oval (at 0 2.54) (size 1.6 2.4) (drill oval 0.8 1.2) (layers *.Cu *.Mask))
  (pad "4" thru_hole circle (at 2.54 -1) (size 1.7 1.7) (drill 1) (layers *.Cu *.Mask))
  (pad "" np_thru_hole circle (at 5 5) (size 3 3) (drill 3) (layers *.Cu *.Mask))
  (pad "6" connect rect (at 1 1) (size 0.7 4) (layers "B.Cu" "B.Mask"))
  (pad "7" smd custom (at 1 1) (size 1 1) (layers "F.Cu"))
  (pad "8" smd oval (at -1 -1) (size 0.5 1.5) (layers "F.Cu" "F.Mask"))
))";

Footprint row(const char *name, int pins, double pitch, QSizeF size, FootprintPad::Shape shape,
              double drill = 0)
{
    Footprint footprint{QString::fromLatin1(name), {}};
    for (int i = 0; i < pins; ++i) {
        FootprintPad pad;
        pad.number = QString::number(i + 1);
        pad.shape = shape;
        pad.at = {pitch * (i - (pins - 1) / 2.0), 0};
        pad.size = size;
        pad.drill = drill;
        pad.cornerRatio = shape == FootprintPad::RoundRect ? 0.25 : 0;
        footprint.pads.push_back(pad);
    }
    return footprint;
}

Pad rectPad(double width, double height, double angle, PadShape shape = PadShape::Rect)
{
    Pad pad;
    pad.centre = {100, 100};
    pad.width = width;
    pad.height = height;
    pad.angleDegrees = angle;
    pad.shape = shape;
    return pad;
}

} // namespace

class TestRealBoards : public QObject
{
    Q_OBJECT

private slots:
    void footprintPadsAreRead()
    {
        const auto footprint = parseFootprint(mixedFootprint);
        QVERIFY(footprint);
        QCOMPARE(footprint->name, QStringLiteral("Mixed_Test"));
        QStringList numbers;
        for (const FootprintPad &pad : footprint->pads)
            numbers << pad.number;
        QCOMPARE(numbers, QStringList({"1", "2", "3", "4", "8"}));
        const auto &pads = footprint->pads;
        QCOMPARE(pads[0].shape, FootprintPad::Rect);
        QCOMPARE(pads[0].at, QPointF(-2.475, -1.905));
        QCOMPARE(pads[0].angleDegrees, 90.0);
        QCOMPARE(pads[0].size, QSizeF(1.95, 0.6));
        QCOMPARE(pads[0].drill, 0.0);
        QCOMPARE(pads[1].shape, FootprintPad::RoundRect);
        QCOMPARE(pads[1].cornerRatio, 0.25);
        QCOMPARE(pads[2].shape, FootprintPad::Oval);
        QCOMPARE(pads[2].drill, 0.8); // an oval hole by its smaller side
        QCOMPARE(pads[3].shape, FootprintPad::Circle);
        QCOMPARE(pads[3].drill, 1.0);
        QCOMPARE(pads[4].shape, FootprintPad::Oval);
        QCOMPARE(pads[4].size, QSizeF(0.5, 1.5));
    }

    void otherFilesAreNoFootprints_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("board") << QByteArray("(kicad_pcb (version 20211014))");
        QTest::newRow("unclosed") << QByteArray("(footprint \"A\" (pad \"1\" smd rect (at 0 0)");
        QTest::newRow("text") << QByteArray("footprint A");
    }
    void otherFilesAreNoFootprints()
    {
        QFETCH(QByteArray, text);
        QVERIFY(!parseFootprint(text));
    }

    void olderModulesAreRead()
    {
        const auto footprint = parseFootprint(
            "(module R_0603 (layer F.Cu) (pad 1 smd rect (at -0.75 0) (size 0.8 0.9) "
            "(layers F.Cu F.Paste F.Mask)))");
        QVERIFY(footprint);
        QCOMPARE(footprint->pads.size(), std::size_t(1));
        QCOMPARE(footprint->pads[0].number, QStringLiteral("1"));
        QCOMPARE(footprint->pads[0].size, QSizeF(0.8, 0.9));
    }

    // Copper of different objects never touches: the copper falls apart into one piece for each
    // pad with its track and via, plus each pour with the pads it holds.
    void layoutKeepsObjectsApart_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<int>("seed");
        QTest::newRow("600 dpi") << 600.0 << 1;
        QTest::newRow("1200 dpi") << 1200.0 << 2;
    }
    void layoutKeepsObjectsApart()
    {
        QFETCH(double, dpi);
        QFETCH(int, seed);
        const std::vector<Footprint> parts = {
            row("fine row", 12, 0.5, {0.3, 1.45}, FootprintPad::RoundRect),
            row("chip", 2, 1.65, {0.8, 0.95}, FootprintPad::RoundRect),
            row("header", 5, 2.54, {1.7, 1.7}, FootprintPad::Oval, 1.0),
            row("dip", 4, 2.54, {1.6, 2.4}, FootprintPad::Oval, 0.8),
            row("so", 6, 1.27, {0.6, 1.95}, FootprintPad::Rect),
            row("chip 2", 2, 1.9, {1.0, 1.45}, FootprintPad::RoundRect),
        };
        RealBoardPlan plan;
        plan.dotsPerInch = dpi;
        plan.seed = std::uint64_t(seed);
        plan.widthMm = 30;
        const TrueBoard board = realGeometryBoard(parts, plan);
        QCOMPARE(board.pours.size(), std::size_t(2));
        int pads = 0;
        int poured = 0;
        for (const Pad &pad : board.pads) {
            QVERIFY(QRectF(0, 0, board.width, board.height).contains(pad.centre));
            const bool inPour =
                std::any_of(board.pours.begin(), board.pours.end(),
                            [&](const TruePour &p) { return p.area.contains(pad.centre); });
            pads += !pad.via && !inPour ? 1 : 0;
            poured += inPour ? 1 : 0;
        }
        QVERIFY(poured > 0);
        QVERIFY2(board.tracks.size() > 20, qPrintable(QString::number(board.tracks.size())));
        const CopperRows copper = drawBoard(board);
        QCOMPARE(int(findRunComponents(copper, true).count), pads + 2);
    }

    // A pad matches at its own angle; a quarter turn with the sides swapped is the same pad.
    void padsMatchAtTheirAngle_data()
    {
        QTest::addColumn<Pad>("truth");
        QTest::addColumn<Pad>("found");
        QTest::addColumn<bool>("matches");
        QTest::newRow("same") << rectPad(20, 10, 0) << rectPad(20, 10, 0) << true;
        QTest::newRow("quarter turn") << rectPad(20, 10, 0) << rectPad(10, 20, 90) << true;
        QTest::newRow("half turn") << rectPad(20, 10, 45) << rectPad(20, 10, 225) << true;
        QTest::newRow("swapped at 45") << rectPad(20, 10, 45) << rectPad(10, 20, 135) << true;
        QTest::newRow("near across 0") << rectPad(20, 10, 2) << rectPad(20, 10, 178) << true;
        QTest::newRow("near across 90") << rectPad(20, 10, 88) << rectPad(10, 20, 1) << true;
        QTest::newRow("45 found flat") << rectPad(20, 10, 45) << rectPad(20, 10, 0) << false;
        QTest::newRow("swapped only") << rectPad(20, 10, 0) << rectPad(10, 20, 0) << false;
        QTest::newRow("round any angle")
            << rectPad(12, 12, 45, PadShape::Round) << rectPad(12, 12, 0, PadShape::Round) << true;
    }
    void padsMatchAtTheirAngle()
    {
        QFETCH(Pad, truth);
        QFETCH(Pad, found);
        QFETCH(bool, matches);
        QCOMPARE(padMatches(truth, found), matches);
    }
};

QTEST_GUILESS_MAIN(TestRealBoards)
#include "test_real_boards.moc"
