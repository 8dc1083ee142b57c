#include "colour/CieLab.h"
#include "colour/ColourMatcher.h"

#include <QRandomGenerator>
#include <QTest>
#include <vector>

namespace {

std::vector<unsigned char> rowOf(const std::vector<TraceColour> &colours)
{
    std::vector<unsigned char> row;
    for (const TraceColour c : colours)
        row.insert(row.end(), {uchar(blueOf(c)), uchar(greenOf(c)), uchar(redOf(c))});
    return row;
}

// The rule as it reads: the first item whose colour is the pixel's, or lies within the item's
// tolerance of it.
std::uint32_t referenceLabel(const QList<PickedColour> &list, TraceColour colour)
{
    for (qsizetype k = 0; k < list.size(); ++k) {
        const PickedColour &item = list[k];
        const bool same = item.colour == colour;
        if (same ||
            (item.tolerance > 0 && deltaE76(labOf(colour), labOf(item.colour)) <= item.tolerance))
            return std::uint32_t(k + 1);
    }
    return 0;
}

std::vector<std::uint32_t> labelsOf(const ColourMatcher &matcher,
                                    const std::vector<TraceColour> &colours)
{
    const auto row = rowOf(colours);
    std::vector<std::uint32_t> labels(colours.size(), 99);
    matcher.labelRow(row.data(), int(colours.size()), labels.data());
    return labels;
}

TraceColour randomColour(QRandomGenerator &random)
{
    return TraceColour(random.bounded(1 << 24));
}

} // namespace

// The one rule that decides which pixels are copper.
class TestColourMatcher : public QObject
{
    Q_OBJECT

private slots:
    void labKnownValues();
    void exactColoursMatchTheRule();
    void tolerancesMatchTheRule();
    void toleranceBoundary_data();
    void toleranceBoundary();
    void firstItemWins();
    void runsOfOneItem();
    void colourText_data();
    void colourText();
};

void TestColourMatcher::labKnownValues()
{
    // Published sRGB (D65) values: white, mid grey, pure red.
    const Lab white = labOf(0xffffff);
    QVERIFY(qAbs(white.L - 100) < 1e-3 && qAbs(white.a) < 1e-3 && qAbs(white.b) < 1e-3);
    const Lab grey = labOf(0x808080);
    QVERIFY2(qAbs(grey.L - 53.585) < 0.01, qPrintable(QString::number(grey.L)));
    const Lab red = labOf(0x0000ff);
    QVERIFY(qAbs(red.L - 53.24) < 0.05 && qAbs(red.a - 80.09) < 0.05 && qAbs(red.b - 67.20) < 0.05);
    QCOMPARE(deltaE76(white, white), 0.0);
}

void TestColourMatcher::exactColoursMatchTheRule()
{
    // Few exact colours are compared sixteen pixels at a time; rows of colours that differ in
    // one byte only, at every width and block phase, against the rule pixel by pixel.
    QRandomGenerator random(7);
    const std::vector<TraceColour> palette = {0x00ff00, 0x01ff00, 0x00ff01, 0x00fe00, 0x10ff00};
    const QList<PickedColour> list{{0x00ff00, 0}, {0x00ff01, 0}, {0x10ff00, 0}};
    const ColourMatcher matcher(list);
    for (int width = 1; width <= 130; ++width) {
        for (int trial = 0; trial < 10; ++trial) {
            std::vector<TraceColour> colours;
            TraceColour c = palette[0];
            for (int i = 0; i < width; ++i) {
                if (random.bounded(4) == 0)
                    c = palette[random.bounded(int(palette.size()))];
                colours.push_back(c);
            }
            const auto labels = labelsOf(matcher, colours);
            for (int i = 0; i < width; ++i)
                QCOMPARE(labels[std::size_t(i)], referenceLabel(list, colours[std::size_t(i)]));
        }
    }
    QCOMPARE(matcher.label(0x1000000 | 0x00ff00), 0u); // a value no pixel has
}

void TestColourMatcher::tolerancesMatchTheRule()
{
    // Random lists with tolerances, and more exact colours than are compared directly, over
    // random pixels and pixels near the list's colours; the same row twice, as the answers are
    // remembered after the first, and each colour by the rule alone. Some colours repeat, as
    // along a scan's rows, for runs of any length.
    QRandomGenerator random(11);
    for (int trial = 0; trial < 20; ++trial) {
        QList<PickedColour> list;
        const int items = 1 + random.bounded(12);
        for (int k = 0; k < items; ++k)
            list.append({randomColour(random), trial % 3 == 0 ? 0.0 : random.bounded(40.0)});
        const ColourMatcher matcher(list);
        std::vector<TraceColour> colours;
        for (int i = 0; i < 3000; ++i) {
            const TraceColour near = list[random.bounded(int(list.size()))].colour;
            const auto nudge = [&](int channel) {
                return std::clamp(channel + random.bounded(-30, 31), 0, 255);
            };
            const TraceColour colour =
                i % 2 ? randomColour(random)
                      : traceColourFromRgb(nudge(redOf(near)), nudge(greenOf(near)),
                                           nudge(blueOf(near)));
            colours.insert(colours.end(), i % 4 == 0 ? 1 + random.bounded(40) : 1, colour);
        }
        for (int pass = 0; pass < 2; ++pass) {
            const auto labels = labelsOf(matcher, colours);
            for (std::size_t i = 0; i < colours.size(); ++i)
                QCOMPARE(labels[i], referenceLabel(list, colours[i]));
        }
        const ColourMatcher fresh(list);
        for (const TraceColour colour : colours)
            QCOMPARE(fresh.labelByRuleAlone(colour), referenceLabel(list, colour));
    }
}

void TestColourMatcher::toleranceBoundary_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("matches");
    QTest::addRow("just under") << 1.000001 << true;
    QTest::addRow("at") << 1.0 << true;
    QTest::addRow("just over") << 0.999999 << false;
}

void TestColourMatcher::toleranceBoundary()
{
    // The tolerance set to a pixel's own distance, and a hair either side of it.
    QFETCH(double, scale);
    QFETCH(bool, matches);
    const TraceColour picked = 0x3375c8, pixel = 0x3a70c0;
    const double distance = deltaE76(labOf(picked), labOf(pixel));
    const ColourMatcher matcher({{picked, distance * scale}});
    QCOMPARE(matcher.label(pixel), matches ? 1u : 0u);
    QCOMPARE(labelsOf(matcher, {pixel, picked}),
             (std::vector<std::uint32_t>{matches ? 1u : 0u, 1u}));
}

void TestColourMatcher::firstItemWins()
{
    // Two items whose tolerances overlap: pixels near both belong to the first in the list.
    const TraceColour a = 0x2060a0, b = 0x2868a8, between = 0x2464a4;
    QVERIFY(deltaE76(labOf(a), labOf(between)) < 10 && deltaE76(labOf(b), labOf(between)) < 10);
    const ColourMatcher ab({{a, 10}, {b, 10}});
    const ColourMatcher ba({{b, 10}, {a, 10}});
    QCOMPARE(labelsOf(ab, {a, between, b}), (std::vector<std::uint32_t>{1, 1, 1}));
    QCOMPARE(labelsOf(ba, {a, between, b}), (std::vector<std::uint32_t>{1, 1, 1}));
    const ColourMatcher exactFirst({{b, 0}, {a, 10}});
    QCOMPARE(labelsOf(exactFirst, {a, between, b}), (std::vector<std::uint32_t>{2, 2, 1}));
}

void TestColourMatcher::runsOfOneItem()
{
    // A run ends where the item changes, even when the next pixel is copper of another item.
    const ColourMatcher matcher({{0x0000ff, 0}, {0x00ff00, 0}});
    const auto row = rowOf({0x0000ff, 0x0000ff, 0x00ff00, 0xffffff, 0x00ff00, 0x00ff00});
    std::vector<std::uint32_t> labels(6);
    std::vector<std::tuple<int, int, std::uint32_t>> runs;
    matcher.forEachRun(row.data(), 6, labels.data(), [&](int first, int end, std::uint32_t item) {
        runs.emplace_back(first, end, item);
    });
    QCOMPARE(runs,
             (std::vector<std::tuple<int, int, std::uint32_t>>{{0, 2, 0}, {2, 3, 1}, {4, 6, 1}}));
}

void TestColourMatcher::colourText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("colour");
    QTest::addColumn<double>("tolerance");
    QTest::addRow("exact colour is the bare value") << "3372488" << 3372488 << 0.0;
    QTest::addRow("whole tolerance") << "3372488 \u00B117" << 3372488 << 17.0;
    QTest::addRow("half tolerance") << "255 \u00B112.5" << 255 << 12.5;
}

void TestColourMatcher::colourText()
{
    QFETCH(QString, text);
    QFETCH(int, colour);
    QFETCH(double, tolerance);
    const PickedColour picked{colour, tolerance};
    QCOMPARE(picked.text(), text);
}

QTEST_APPLESS_MAIN(TestColourMatcher)
#include "test_colour_matcher.moc"
