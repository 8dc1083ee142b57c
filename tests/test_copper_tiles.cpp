#include "CopperTile.h"
#include "PicturePyramid.h"
#include "SampledColours.h"
#include "colour/ColourMatcher.h"

#include <QImage>
#include <QRandomGenerator>
#include <QTest>

// The overlay's estimates read from the indexed samples show exactly what sampling the picture
// shows.
class TestCopperTiles : public QObject
{
    Q_OBJECT

private slots:
    void samplesGiveTheSameEstimates();
    void cancelledSamplingIsIncomplete();
};

namespace {

// Copper-like blobs in two colours over a noisy background, in a size that no step or tile
// divides, so that the last samples and tiles are cut by the edge.
QImage noisyBoard()
{
    QImage picture(611, 523, QImage::Format_BGR888);
    QRandomGenerator random(5);
    for (int y = 0; y < picture.height(); ++y) {
        uchar *row = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            const bool track = (x / 37 + y / 23) % 3 == 0;
            const bool pad = (x - 300) * (x - 300) + (y - 260) * (y - 260) < 90 * 90;
            const int base[3] = {pad     ? 60
                                 : track ? 40
                                         : 30,
                                 pad     ? 180
                                 : track ? 120
                                         : 90,
                                 pad     ? 200
                                 : track ? 190
                                         : 40};
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = uchar(std::clamp(base[c] + random.bounded(-12, 13), 0, 255));
        }
    }
    return picture;
}

} // namespace

void TestCopperTiles::samplesGiveTheSameEstimates()
{
    QImage picture = noisyBoard();
    const PicturePyramid::Level level{picture.bits(), picture.bytesPerLine(), picture.width(),
                                      picture.height()};
    const QList<PickedColour> colours{{traceColourFromRgb(190, 120, 40), 12},
                                      {traceColourFromRgb(200, 180, 60), 9}};
    const ColourMatcher matcher(colours);
    const QSize grid = CopperTile::gridOf(picture.size());
    for (const int step : {2, 4, 8, 16, 32}) {
        const SampledColours samples(level, step);
        QVERIFY(samples.isComplete());
        QCOMPARE(samples.columns(), (picture.width() + step - 1) / step);
        const std::vector<std::uint32_t> labels = samples.colourLabels(matcher);
        const SampledLabels sampled{samples, labels};
        for (const std::uint32_t shown : {0u, 2u}) {
            for (int row = 0; row < grid.height(); ++row) {
                // A whole row of tiles, and a run starting after the first tile.
                for (const auto &[first, count] :
                     {std::pair(row * grid.width(), grid.width()),
                      std::pair(row * grid.width() + 1, grid.width() - 1)}) {
                    const auto direct = makeCopperTiles(level, first, count, matcher, shown, step);
                    const auto indexed =
                        makeCopperTiles(level, first, count, matcher, shown, step, &sampled);
                    QCOMPARE(indexed.size(), direct.size());
                    for (std::size_t t = 0; t < direct.size(); ++t) {
                        const QString where = QStringLiteral("step %1, shown %2, tile %3")
                                                  .arg(step)
                                                  .arg(shown)
                                                  .arg(first + int(t));
                        QVERIFY2(indexed[t].area == direct[t].area, qPrintable(where));
                        QVERIFY2(indexed[t].finestLevel == direct[t].finestLevel,
                                 qPrintable(where));
                        QVERIFY2(indexed[t].coverage == direct[t].coverage, qPrintable(where));
                    }
                }
            }
        }
    }
    // Some copper and some background in the estimates, or the comparison says little.
    const SampledColours samples(level, 4);
    const std::vector<std::uint32_t> labels = samples.colourLabels(matcher);
    QVERIFY(std::count(labels.begin(), labels.end(), 0u) > 0);
    QVERIFY(std::count(labels.begin(), labels.end(), 1u) > 0);
    QVERIFY(std::count(labels.begin(), labels.end(), 2u) > 0);
}

void TestCopperTiles::cancelledSamplingIsIncomplete()
{
    QImage picture = noisyBoard();
    const PicturePyramid::Level level{picture.bits(), picture.bytesPerLine(), picture.width(),
                                      picture.height()};
    int rows = 0;
    const SampledColours samples(level, 8, [&rows] { return ++rows > 3; });
    QVERIFY(!samples.isComplete());
}

QTEST_MAIN(TestCopperTiles)
#include "test_copper_tiles.moc"
