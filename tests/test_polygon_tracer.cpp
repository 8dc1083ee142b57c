#include "CopperGrid.h"
#include "shapes/PolygonTracer.h"

#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

// One line a polygon: the outline, then " / " and each hole.
QString describe(const std::vector<PolygonShape> &polygons)
{
    QStringList lines;
    for (const PolygonShape &polygon : polygons) {
        QString line = pointText(polygon.outline);
        for (const Contour &hole : polygon.holes)
            line += QStringLiteral(" / ") + pointText(hole);
        lines << line;
    }
    return lines.join('\n');
}

bool topLeftFirst(const GridPoint &a, const GridPoint &b)
{
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

// The rules every contour keeps, whatever the picture; empty when it keeps them.
QString contourFault(const Contour &contour, bool outline)
{
    const std::size_t n = contour.size();
    if (n < 4)
        return QStringLiteral("fewer than four corners");
    for (std::size_t i = 0; i < n; ++i) {
        const GridPoint &a = contour[i];
        const GridPoint &b = contour[(i + 1) % n];
        const GridPoint &c = contour[(i + 2) % n];
        if ((a.x != b.x) == (a.y != b.y))
            return QStringLiteral("edge %1 is not horizontal or vertical with a length").arg(i);
        if ((a.x == b.x) == (b.x == c.x))
            return QStringLiteral("corner %1 lies on a straight line").arg(i + 1);
    }
    if (outline ? doubledArea(contour) <= 0 : doubledArea(contour) >= 0)
        return QStringLiteral("wrong orientation");
    if (std::min_element(contour.begin(), contour.end(), topLeftFirst) != contour.begin())
        return QStringLiteral("does not start at its top-left corner");
    const bool headsRight = contour[1].y == contour[0].y && contour[1].x > contour[0].x;
    if (headsRight != outline)
        return QStringLiteral("starts in the wrong direction");
    // A contour may touch itself only where copper pixels meet at a corner: it turns right
    // (clockwise, y down) both times it passes, so it never crosses itself.
    std::map<std::pair<int, int>, int> visits;
    for (const GridPoint &p : contour)
        if (++visits[{p.x, p.y}] > 2)
            return QStringLiteral("passes (%1,%2) three times").arg(p.x).arg(p.y);
    for (std::size_t i = 0; i < n; ++i) {
        const GridPoint &a = contour[(i + n - 1) % n];
        const GridPoint &b = contour[i];
        const GridPoint &c = contour[(i + 1) % n];
        const std::int64_t turn =
            std::int64_t(b.x - a.x) * (c.y - b.y) - std::int64_t(b.y - a.y) * (c.x - b.x);
        if (visits[{b.x, b.y}] == 2 && turn < 0)
            return QStringLiteral("crosses itself at (%1,%2)").arg(b.x).arg(b.y);
    }
    return {};
}

// Checks the polygons of a picture against a flood fill of it; empty when all is right.
QString pictureFault(const CopperGrid &grid, const std::vector<PolygonShape> &polygons)
{
    int areaCount = 0;
    const CopperGrid areas = grid.areas(&areaCount);
    if (int(polygons.size()) != areaCount)
        return QStringLiteral("%1 polygons for %2 areas").arg(polygons.size()).arg(areaCount);
    int gapCount = 0;
    const CopperGrid gaps = grid.gaps(&gapCount);
    std::vector<int> gapSizes(std::size_t(gapCount) + 1);
    for (std::int32_t y = 0; y < grid.height(); ++y)
        for (std::int32_t x = 0; x < grid.width(); ++x)
            ++gapSizes[std::size_t(gaps.at(x, y))];

    for (std::size_t i = 0; i < polygons.size(); ++i) {
        const PolygonShape &polygon = polygons[i];
        const QString where = QStringLiteral("polygon %1: ").arg(i);
        if (const QString fault = contourFault(polygon.outline, true); !fault.isEmpty())
            return where + QStringLiteral("outline ") + fault;
        std::set<std::pair<int, int>> outlinePoints;
        for (const GridPoint &p : polygon.outline)
            outlinePoints.insert({p.x, p.y});
        std::set<std::pair<int, int>> holePoints;
        for (std::size_t h = 0; h < polygon.holes.size(); ++h) {
            const Contour &hole = polygon.holes[h];
            if (const QString fault = contourFault(hole, false); !fault.isEmpty())
                return where + QStringLiteral("hole %1 ").arg(h) + fault;
            if (h > 0 && !topLeftFirst(polygon.holes[h - 1][0], hole[0]))
                return where + QStringLiteral("holes out of order");
            std::set<std::pair<int, int>> points;
            for (const GridPoint &p : hole)
                points.insert({p.x, p.y});
            for (const auto &point : points)
                if (outlinePoints.count(point) || !holePoints.insert(point).second)
                    return where + QStringLiteral("hole %1 shares a point").arg(h);
            // A hole is bounded by one whole region of non-copper pixels joined by sides or
            // corners: the pixels left of its edges (y down), all inside it.
            std::set<int> regions;
            for (std::size_t e = 0; e < hole.size(); ++e) {
                const GridPoint &a = hole[e];
                const GridPoint &b = hole[(e + 1) % hole.size()];
                const int dx = b.x > a.x ? 1 : b.x < a.x ? -1 : 0;
                const int dy = b.y > a.y ? 1 : b.y < a.y ? -1 : 0;
                for (GridPoint p = a; p != b; p = {p.x + dx, p.y + dy}) {
                    const std::int32_t x = dx > 0 ? p.x : dx < 0 ? p.x - 1 : dy > 0 ? p.x : p.x - 1;
                    const std::int32_t y = dx > 0 ? p.y - 1 : dx < 0 ? p.y : dy > 0 ? p.y : p.y - 1;
                    if (grid.copper(x, y))
                        return where + QStringLiteral("hole %1 has copper on its left").arg(h);
                    regions.insert(gaps.at(x, y));
                }
            }
            CopperGrid inside(grid.width(), grid.height());
            inside.addWinding(hole);
            int regionInside = 0;
            const auto [left, right] = std::minmax_element(
                hole.begin(), hole.end(),
                [](const GridPoint &a, const GridPoint &b) { return a.x < b.x; });
            const std::int32_t bottom =
                std::max_element(hole.begin(), hole.end(),
                                 [](const GridPoint &a, const GridPoint &b) { return a.y < b.y; })
                    ->y;
            for (std::int32_t y = hole[0].y; y < bottom; ++y)
                for (std::int32_t x = left->x; x < right->x; ++x)
                    regionInside += inside.at(x, y) != 0 && gaps.at(x, y) == *regions.begin();
            if (regions.size() != 1 || *regions.begin() == 1 ||
                gapSizes[std::size_t(*regions.begin())] != regionInside)
                return where + QStringLiteral("hole %1 is not one region of non-copper").arg(h);
        }
        // Outline less holes covers exactly the area, and areas come in first-pixel order.
        const CopperGrid covered = rasterise(polygon, grid.width(), grid.height());
        for (std::int32_t y = 0; y < grid.height(); ++y)
            for (std::int32_t x = 0; x < grid.width(); ++x)
                if (covered.at(x, y) != (areas.at(x, y) == int(i) + 1))
                    return where + QStringLiteral("covers\n%1instead of area %2 of\n%3")
                                       .arg(covered.text())
                                       .arg(i + 1)
                                       .arg(areas.text());
    }
    return {};
}

} // namespace

class TestPolygonTracer : public QObject
{
    Q_OBJECT

private slots:
    void builtPictures_data();
    void builtPictures();
    void randomPictures_data();
    void randomPictures();
    void manyHolesInOneArea();
};

void TestPolygonTracer::builtPictures_data()
{
    QTest::addColumn<QStringList>("picture");
    QTest::addColumn<QString>("polygons"); // see describe()
    QTest::addRow("no copper") << QStringList{"...", "..."} << QString();
    QTest::addRow("one pixel") << QStringList{"#"} << "(0,0)(1,0)(1,1)(0,1)";
    QTest::addRow("whole picture: right and bottom edges")
        << QStringList{"##", "##"} << "(0,0)(2,0)(2,2)(0,2)";
    QTest::addRow("full-width row")
        << QStringList{"....", "####", "...."} << "(0,1)(4,1)(4,2)(0,2)";
    QTest::addRow("one-pixel spur")
        << QStringList{"###", ".#.", "..."} << "(0,0)(3,0)(3,1)(2,1)(2,2)(1,2)(1,1)(0,1)";
    QTest::addRow("arms that join below: one outline")
        << QStringList{"#.#", "###"} << "(0,0)(1,0)(1,1)(2,1)(2,0)(3,0)(3,2)(0,2)";
    QTest::addRow("a run that splits below")
        << QStringList{"###", "#.#"} << "(0,0)(3,0)(3,2)(2,2)(2,1)(1,1)(1,2)(0,2)";
    QTest::addRow("touching at a corner: two areas")
        << QStringList{"#.", ".#"} << "(0,0)(1,0)(1,1)(0,1)\n(1,1)(2,1)(2,2)(1,2)";
    QTest::addRow("touching at the other corner")
        << QStringList{".#", "#."} << "(1,0)(2,0)(2,1)(1,1)\n(0,1)(1,1)(1,2)(0,2)";
    QTest::addRow("ring with a hole")
        << QStringList{"###", "#.#", "###"} << "(0,0)(3,0)(3,3)(0,3) / (1,1)(1,2)(2,2)(2,1)";
    QTest::addRow("hole holding an island holding a hole")
        << QStringList{"#######", "#.....#", "#.###.#", "#.#.#.#", "#.###.#", "#.....#", "#######"}
        << "(0,0)(7,0)(7,7)(0,7) / (1,1)(1,6)(6,6)(6,1)\n"
           "(2,2)(5,2)(5,5)(2,5) / (3,3)(3,4)(4,4)(4,3)";
    QTest::addRow("pinch in an outline")
        << QStringList{"##.", "#.#", "###"} << "(0,0)(2,0)(2,1)(1,1)(1,2)(2,2)(2,1)(3,1)(3,3)(0,3)";
    QTest::addRow("pinch in a hole")
        << QStringList{"####", "#.##", "##.#", "####"}
        << "(0,0)(4,0)(4,4)(0,4) / (1,1)(1,2)(2,2)(2,3)(3,3)(3,2)(2,2)(2,1)";
    QTest::addRow("island touching its hole's edge at a corner")
        << QStringList{"#####", "##..#", "#.#.#", "#...#", "#####"}
        << "(0,0)(5,0)(5,5)(0,5) / (2,1)(2,2)(1,2)(1,4)(4,4)(4,1)\n(2,2)(3,2)(3,3)(2,3)";
    QTest::addRow("holes by first pixel, not by where they end")
        << QStringList{"#####", "#.###", "#.#.#", "#.###", "#####"}
        << "(0,0)(5,0)(5,5)(0,5) / (1,1)(1,4)(2,4)(2,1) / (3,2)(3,3)(4,3)(4,2)";
    QTest::addRow("an area that ends first still goes after one that starts first")
        << QStringList{"#...", "#.#.", "#...", "#..."}
        << "(0,0)(1,0)(1,4)(0,4)\n(2,1)(3,1)(3,2)(2,2)";
}

void TestPolygonTracer::builtPictures()
{
    QFETCH(QStringList, picture);
    QFETCH(QString, polygons);
    const CopperRows rows = CopperGrid::fromText(picture).rows();
    const std::vector<PolygonShape> traced = tracedPolygons(rows);
    QCOMPARE(describe(traced), polygons);
    const QString fault = pictureFault(CopperGrid(rows), traced);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestPolygonTracer::randomPictures_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<int>("pictures");
    QTest::addRow("small, pixel by pixel: pinches everywhere") << 7 << 6 << 1 << 3000;
    QTest::addRow("one row") << 40 << 1 << 1 << 200;
    QTest::addRow("one column") << 1 << 40 << 1 << 200;
    QTest::addRow("blobs with holes and islands") << 48 << 40 << 3 << 300;
    QTest::addRow("large blobs") << 90 << 70 << 7 << 60;
}

void TestPolygonTracer::randomPictures()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, blocks);
    QFETCH(int, pictures);
    QRandomGenerator random(17);
    for (int p = 0; p < pictures; ++p) {
        const int percent = int(random.bounded(10, 91));
        const CopperGrid grid = CopperGrid::random(random, width, height, percent, blocks);
        const QString fault = pictureFault(grid, tracedPolygons(grid.rows()));
        QVERIFY2(fault.isEmpty(),
                 qPrintable(QStringLiteral("picture %1:\n%2%3").arg(p).arg(grid.text(), fault)));
    }
}

void TestPolygonTracer::manyHolesInOneArea()
{
    // Thousands of stray pixels in one pour, some two pixels tall: those end a row later than
    // their neighbours, yet every hole still comes by its first pixel.
    CopperGrid grid(200, 200);
    for (std::int32_t y = 0; y < grid.height(); ++y)
        for (std::int32_t x = 0; x < grid.width(); ++x)
            grid.at(x, y) = x % 3 != 1 || y % 3 != 1;
    for (std::int32_t y = 1; y + 1 < grid.height(); y += 3)
        for (std::int32_t x = 1; x < grid.width(); x += 3 * 5)
            grid.at(x, y + 1) = 0;
    const std::vector<PolygonShape> polygons = tracedPolygons(grid.rows());
    QCOMPARE(polygons.size(), std::size_t(1));
    QCOMPARE(polygons.front().holes.size(), std::size_t(66 * 66));
    const QString fault = pictureFault(grid, polygons);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_APPLESS_MAIN(TestPolygonTracer)
#include "test_polygon_tracer.moc"
