#include "colour/AreaLabels.h"
#include "colour/CieLab.h"
#include "colour/ColourMatcher.h"
#include "colour/RowMatcher.h"

#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A green mask board: mask over copper is lighter than over bare laminate, pads are tin, the
// silkscreen white.
const TraceColour mask = traceColourFromRgb(30, 80, 40);
const TraceColour track = traceColourFromRgb(60, 130, 50);
const TraceColour tin = traceColourFromRgb(200, 200, 195);
const TraceColour silk = traceColourFromRgb(235, 235, 225);

// `share` of the way from one colour to another, channel by channel, as a blurred edge mixes.
TraceColour mix(TraceColour from, TraceColour to, double share)
{
    const auto channel = [share](int a, int b) { return int(std::lround(a + share * (b - a))); };
    return traceColourFromRgb(channel(redOf(from), redOf(to)), channel(greenOf(from), greenOf(to)),
                              channel(blueOf(from), blueOf(to)));
}

TraceColour shifted(TraceColour colour, int red, int green, int blue)
{
    return traceColourFromRgb(std::clamp(redOf(colour) + red, 0, 255),
                              std::clamp(greenOf(colour) + green, 0, 255),
                              std::clamp(blueOf(colour) + blue, 0, 255));
}

void setPixel(QImage &picture, int x, int y, TraceColour colour)
{
    uchar *pixel = picture.scanLine(y) + 3 * x;
    pixel[0] = uchar(blueOf(colour));
    pixel[1] = uchar(greenOf(colour));
    pixel[2] = uchar(redOf(colour));
}

using Runs = std::vector<std::pair<int, int>>;

} // namespace

Q_DECLARE_METATYPE(PickedColour)

namespace {

Runs runsOfRow(RowMatcher &rows, int row)
{
    Runs runs;
    rows.forEachRun(row,
                    [&runs](int first, int end, std::uint32_t) { runs.emplace_back(first, end); });
    return runs;
}

} // namespace

// Copper told from background picks: the rule for one colour, and how the neighbourhood and the
// background nearby steady it.
class TestBackgroundPicks : public QObject
{
    Q_OBJECT

private slots:
    void decision_data();
    void decision();
    void maskedStrip();
    void areasReadAsTheWholePicture();
    void codesThroughTheTable_data();
    void codesThroughTheTable();
};

void TestBackgroundPicks::decision_data()
{
    QTest::addColumn<QList<PickedColour>>("copper");
    QTest::addColumn<QList<TraceColour>>("background");
    QTest::addColumn<TraceColour>("pixel");
    QTest::addColumn<std::uint32_t>("label");
    const QList<PickedColour> picks{{track, 0}, {tin, 0}};
    const QList<TraceColour> bare{mask, silk};
    QTest::addRow("a copper pick") << picks << bare << tin << 2u;
    QTest::addRow("a background pick") << picks << bare << silk << 0u;
    // A blurred track edge splits half way.
    QTest::addRow("edge, more track") << picks << bare << mix(mask, track, 0.6) << 1u;
    QTest::addRow("edge, more mask") << picks << bare << mix(mask, track, 0.4) << 0u;
    // Half silkscreen, half mask lies nearest the tin pick, yet it is a mixture of background.
    QVERIFY(deltaE76(labOf(mix(mask, silk, 0.5)), labOf(tin)) <
            deltaE76(labOf(mix(mask, silk, 0.5)), labOf(silk)));
    QTest::addRow("silkscreen edge") << picks << bare << mix(mask, silk, 0.5) << 0u;
    QTest::addRow("silkscreen edge, no silkscreen picked")
        << picks << QList<TraceColour>{mask} << mix(mask, silk, 0.5) << 2u;
    // Off the track's colour on the copper side: within its reach unless a tolerance is given.
    const TraceColour paleTrack = shifted(track, 40, 40, 40);
    QTest::addRow("no tolerance, within reach") << picks << bare << paleTrack << 1u;
    QTest::addRow("unlike anything picked")
        << picks << bare << traceColourFromRgb(40, 40, 255) << 0u;
    QTest::addRow("beyond the tolerance")
        << QList<PickedColour>{{track, 10}, {tin, 0}} << bare << paleTrack << 0u;
    QTest::addRow("within the tolerance")
        << QList<PickedColour>{{track, 40}, {tin, 0}} << bare << paleTrack << 1u;
}

void TestBackgroundPicks::decision()
{
    QFETCH(QList<PickedColour>, copper);
    QFETCH(QList<TraceColour>, background);
    QFETCH(TraceColour, pixel);
    QFETCH(std::uint32_t, label);
    const ColourMatcher matcher(copper, background);
    QCOMPARE(matcher.label(pixel), label);
    const uchar row[] = {uchar(blueOf(pixel)), uchar(greenOf(pixel)), uchar(redOf(pixel))};
    std::uint32_t fromRow = 99;
    matcher.labelRow(row, 1, &fromRow);
    QCOMPARE(fromRow, label);
}

void TestBackgroundPicks::maskedStrip()
{
    // A strip of masked board whose light and mask drift from left to right by 40 % of the way
    // from mask to track, so that a track's blurred edge on the right reads as copper pixel by
    // pixel. Three tracks with edges blurred over two pixels (25 % and 75 % track), single
    // pixels of track colour on the mask and of mask inside a track, and a silkscreen block.
    constexpr int width = 256, height = 48;
    const auto drift = [](TraceColour colour, int x) {
        const double share = 0.4 * x / (width - 1);
        return shifted(colour, int(std::lround(share * (redOf(track) - redOf(mask)))),
                       int(std::lround(share * (greenOf(track) - greenOf(mask)))),
                       int(std::lround(share * (blueOf(track) - blueOf(mask)))));
    };
    const std::vector<int> trackStarts{20, 120, 230};
    QImage picture(width, height, QImage::Format_BGR888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            TraceColour colour = mask;
            for (const int start : trackStarts) {
                const int inside = x - start;
                if (inside == 0 || inside == 7)
                    colour = mix(mask, track, 0.25);
                else if (inside == 1 || inside == 6)
                    colour = mix(mask, track, 0.75);
                else if (inside > 1 && inside < 6)
                    colour = track;
            }
            if (x >= 150 && x < 180 && y >= 10 && y < 30) {
                const bool edge = x == 150 || x == 179 || y == 10 || y == 29;
                colour = edge ? mix(mask, silk, 0.5) : silk;
            }
            setPixel(picture, x, y, drift(colour, x));
        }
    for (const auto &[x, y] : {std::pair{70, 5}, {200, 40}, {245, 20}})
        setPixel(picture, x, y, drift(track, x)); // specks of noise
    setPixel(picture, 123, 24, drift(mask, 123)); // a pinhole

    Runs expected;
    for (const int start : trackStarts)
        expected.emplace_back(start + 1, start + 7);

    const ColourMatcher matcher({{colourAt(picture, 23, 0), 0}}, {mask, silk});
    // Pixel by pixel the drift makes copper of the right-hand track's outer edges.
    const std::uint32_t rightEdge = matcher.label(colourAt(picture, 230, 0));
    QCOMPARE(rightEdge, 1u);

    RowMatcher rows(picture, matcher);
    std::vector<Runs> inOrder;
    for (int y = 0; y < height; ++y) {
        inOrder.push_back(runsOfRow(rows, y));
        QVERIFY2(inOrder.back() == expected, qPrintable(QStringLiteral("row %1").arg(y)));
    }
    // Rows asked in any order read the same as rows read down the picture.
    std::vector<int> order(height);
    for (int y = 0; y < height; ++y)
        order[std::size_t(y)] = y;
    std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
    RowMatcher shuffled(picture, matcher);
    for (const int y : order)
        QCOMPARE(runsOfRow(shuffled, y), inOrder[std::size_t(y)]);
}

void TestBackgroundPicks::areasReadAsTheWholePicture()
{
    // Every pixel somewhere between mask and track, with light that drifts across the page both
    // ways: most pixels lie near the divide, so a drift taken from other samples flips them.
    constexpr int width = 300, height = 260;
    QImage picture(width, height, QImage::Format_BGR888);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int light = (x + 2 * y) / 20;
            setPixel(picture, x, y,
                     shifted(mix(mask, track, random.bounded(1.0)), light, light, light / 2));
        }
    const ColourMatcher matcher({{track, 0}, {tin, 0}}, {mask, silk});
    RowMatcher rows(picture, matcher);
    std::vector<std::uint32_t> whole;
    for (int y = 0; y < height; ++y)
        whole.insert(whole.end(), rows.labelsOf(y), rows.labelsOf(y) + width);
    QVERIFY(std::count(whole.begin(), whole.end(), 1u) > width * height / 10);
    QVERIFY(std::count(whole.begin(), whole.end(), 0u) > width * height / 10);

    for (const QRect area :
         {QRect(0, 0, width, height), QRect(0, 0, 40, 30), QRect(121, 97, 53, 41),
          QRect(150, 130, 1, 1), QRect(270, 230, 30, 30), QRect(77, 0, 90, height)}) {
        const std::vector<std::uint32_t> labels = areaLabels(picture, matcher, area);
        QCOMPARE(labels.size(), std::size_t(area.width() * area.height()));
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                QVERIFY2(labels[std::size_t(y * area.width() + x)] ==
                             whole[std::size_t((area.y() + y) * width + area.x() + x)],
                         qPrintable(QStringLiteral("pixel %1, %2 of the area at %3, %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(area.x())
                                        .arg(area.y())));
    }
}

QTEST_APPLESS_MAIN(TestBackgroundPicks)
#include "test_background_picks.moc"

void TestBackgroundPicks::codesThroughTheTable_data()
{
    // Few picks keep their codes in 16 bits; more copper or background colours take 32.
    QTest::addColumn<int>("copperCount");
    QTest::addColumn<int>("backgroundCount");
    QTest::addRow("few picks") << 2 << 2;
    QTest::addRow("fifteen copper, fourteen background") << 15 << 14;
    QTest::addRow("sixteen copper") << 16 << 2;
    QTest::addRow("fifteen background") << 2 << 15;
}

void TestBackgroundPicks::codesThroughTheTable()
{
    QFETCH(int, copperCount);
    QFETCH(int, backgroundCount);
    // Copper shades round the track and tin, background shades round mask and silkscreen: every
    // item, every background colour and margins of both signs turn up.
    QList<PickedColour> copper;
    for (int k = 0; k < copperCount; ++k)
        copper.append({shifted(k % 2 ? tin : track, -3 * k, 2 * k, -k), 0});
    QList<TraceColour> background;
    for (int k = 0; k < backgroundCount; ++k)
        background.append(shifted(k % 2 ? silk : mask, -2 * k, -k, 3 * k));
    const ColourMatcher matcher(copper, background);
    QRandomGenerator random(11);
    std::vector<TraceColour> colours;
    for (const PickedColour &pick : std::as_const(copper))
        colours.push_back(pick.colour);
    colours.insert(colours.end(), background.begin(), background.end());
    for (int k = 0; k < 3000; ++k) {
        const TraceColour from = random.bounded(2) ? copper[random.bounded(copperCount)].colour
                                                   : background[random.bounded(backgroundCount)];
        colours.push_back(shifted(from, random.bounded(-12, 13), random.bounded(-12, 13),
                                  random.bounded(-12, 13)));
    }
    const int width = int(colours.size());
    QImage row(width, 1, QImage::Format_BGR888);
    for (int x = 0; x < width; ++x)
        setPixel(row, x, 0, colours[std::size_t(x)]);
    const std::size_t size = colours.size();
    std::vector<std::uint32_t> codes(size), recentCodes(size);
    std::vector<std::int8_t> margins(size);
    ColourMatcher::RecentCodes recent;
    matcher.codeRow(row.constScanLine(0), width, codes.data());
    matcher.codeRow(row.constScanLine(0), width, recentCodes.data(), margins.data(), recent);
    std::vector<std::uint32_t> items, samples;
    bool negative = false;
    for (int x = 0; x < width; ++x) {
        const std::uint32_t expected = matcher.codeByRuleAlone(colours[std::size_t(x)]);
        QCOMPARE(codes[std::size_t(x)], expected);
        QCOMPARE(recentCodes[std::size_t(x)], expected);
        QCOMPARE(int(margins[std::size_t(x)]), ColourMatcher::marginOfCode(expected));
        items.push_back(ColourMatcher::itemOfCode(expected));
        samples.push_back(expected >> ColourMatcher::sampleShift);
        negative = negative || ColourMatcher::marginOfCode(expected) < 0;
    }
    QVERIFY(negative);
    QCOMPARE(*std::max_element(items.begin(), items.end()), std::uint32_t(copperCount));
    QCOMPARE(*std::max_element(samples.begin(), samples.end()), std::uint32_t(backgroundCount));
}
