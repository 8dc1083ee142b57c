#include "CopperGrid.h"
#include "shapes/PolygonFracture.h"

#include <QRandomGenerator>
#include <QTest>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace {

using Point = std::pair<int, int>;
using Step = std::tuple<int, int, int, int>; // from x, y to x, y: one pixel edge

// Calls onStep for every pixel edge from a to b; false when a to b is not a straight grid edge
// with a length.
template <class OnStep> bool forEachStep(GridPoint a, GridPoint b, OnStep &&onStep)
{
    if ((a.x != b.x) == (a.y != b.y))
        return false;
    const int dx = b.x > a.x ? 1 : b.x < a.x ? -1 : 0;
    const int dy = b.y > a.y ? 1 : b.y < a.y ? -1 : 0;
    for (GridPoint p = a; p != b; p = {p.x + dx, p.y + dy})
        onStep(Step{p.x, p.y, p.x + dx, p.y + dy});
    return true;
}

// What fracture() promises for a polygon; empty when it holds.
QString fractureFault(const PolygonShape &polygon, const FracturedOutline &fractured,
                      std::int32_t width, std::int32_t height)
{
    std::vector<const Contour *> contours{&polygon.outline};
    for (const Contour &hole : polygon.holes)
        contours.push_back(&hole);
    std::int64_t area = 0;
    std::multiset<Point> corners;
    std::set<Step> edges; // the polygon's own pixel edges, each in its direction
    std::set<Point> onContours;
    for (const Contour *contour : contours) {
        area += doubledArea(*contour);
        for (std::size_t i = 0; i < contour->size(); ++i) {
            const GridPoint a = (*contour)[i];
            corners.insert({a.x, a.y});
            forEachStep(a, (*contour)[(i + 1) % contour->size()], [&](const Step &s) {
                edges.insert(s);
                onContours.insert({std::get<0>(s), std::get<1>(s)});
            });
        }
    }
    if (doubledArea(fractured) != area)
        return QStringLiteral("shoelace area %1, not %2").arg(doubledArea(fractured)).arg(area);
    for (const Point &corner : corners)
        if (std::count_if(fractured.begin(), fractured.end(), [&](const GridPoint &p) {
                return p.x == corner.first && p.y == corner.second;
            }) < int(corners.count(corner)))
            return QStringLiteral("corner (%1,%2) is missing").arg(corner.first).arg(corner.second);

    // Every edge of the list runs along the polygon's own edges the same way, or is a bridge:
    // horizontal, along none of them.
    std::map<Step, int> used;
    std::vector<std::pair<GridPoint, GridPoint>> bridges;
    for (std::size_t i = 0; i < fractured.size(); ++i) {
        const GridPoint a = fractured[i];
        const GridPoint b = fractured[(i + 1) % fractured.size()];
        int own = 0;
        int steps = 0;
        if (!forEachStep(a, b, [&](const Step &s) {
                ++steps;
                own += edges.count(s) != 0;
                ++used[s];
            }))
            return QStringLiteral("edge %1 is not a grid edge with a length").arg(i);
        if (own == 0 && a.y == b.y)
            bridges.push_back({a, b});
        else if (own != steps)
            return QStringLiteral("edge %1 strays from the polygon's edges").arg(i);
    }
    for (const Step &s : edges)
        if (used[s] != 1)
            return QStringLiteral("a pixel edge of the polygon is walked %1 times").arg(used[s]);
    if (bridges.size() != 2 * polygon.holes.size())
        return QStringLiteral("%1 bridge edges for %2 holes")
            .arg(bridges.size())
            .arg(polygon.holes.size());
    for (const auto &[a, b] : bridges) {
        bool wrong = false;
        // Walked once each way, sharing no pixel edge with another bridge.
        forEachStep(a, b, [&](const Step &s) {
            const auto &[x0, y0, x1, y1] = s;
            wrong |= used[s] != 1 || used[Step{x1, y1, x0, y0}] != 1;
        });
        if (!onContours.count({a.x, a.y}) || !onContours.count({b.x, b.y}))
            return QStringLiteral("a bridge ends off the contours");
        // Touching nothing between its ends: no contour point, no end of another bridge.
        for (std::int32_t x = std::min(a.x, b.x) + 1; x < std::max(a.x, b.x); ++x) {
            wrong |= onContours.count({x, a.y}) != 0;
            for (const auto &[c, d] : bridges)
                wrong |= (c.y == a.y && c.x == x) || (d.y == a.y && d.x == x);
        }
        if (wrong)
            return QStringLiteral("the bridge %1 crosses or overlaps something")
                .arg(pointText({a, b}));
    }

    CopperGrid filled(width, height);
    filled.addWinding(fractured);
    if (filled != rasterise(polygon, width, height))
        return QStringLiteral("covers\n%1").arg(filled.text());
    return {};
}

} // namespace

class TestPolygonFracture : public QObject
{
    Q_OBJECT

private slots:
    void builtPolygons_data();
    void builtPolygons();
    void randomPolygons();
};

void TestPolygonFracture::builtPolygons_data()
{
    QTest::addColumn<QStringList>("picture");
    QTest::addColumn<QString>("fractured");
    QTest::addRow("no holes: the outline itself")
        << QStringList{"##", "#."} << "(0,0)(2,0)(2,1)(1,1)(1,2)(0,2)";
    QTest::addRow("ring: bridged to the middle of the left edge")
        << QStringList{"###", "#.#", "###"}
        << "(0,0)(3,0)(3,3)(0,3)(0,1)(1,1)(1,2)(2,2)(2,1)(1,1)(0,1)";
    QTest::addRow("bridged to a corner of the outline")
        << QStringList{".###", "##.#", "####"}
        << "(1,0)(4,0)(4,3)(0,3)(0,1)(1,1)(2,1)(2,2)(3,2)(3,1)(2,1)(1,1)";
    QTest::addRow("bridged to the hole on its left")
        << QStringList{"#####", "#.#.#", "#####"}
        << "(0,0)(5,0)(5,3)(0,3)(0,1)(1,1)(1,2)(2,2)(2,1)(3,1)(3,2)(4,2)(4,1)(3,1)(2,1)(1,1)(0,1)";
    QTest::addRow("two bridges on one edge, in its direction")
        << QStringList{"###", "#.#", "###", "#.#", "###"}
        << "(0,0)(3,0)(3,5)(0,5)(0,3)(1,3)(1,4)(2,4)(2,3)(1,3)(0,3)(0,1)(1,1)(1,2)(2,2)(2,1)"
           "(1,1)(0,1)";
}

void TestPolygonFracture::builtPolygons()
{
    QFETCH(QStringList, picture);
    QFETCH(QString, fractured);
    const CopperGrid grid = CopperGrid::fromText(picture);
    const std::vector<PolygonShape> polygons = tracedPolygons(grid.rows());
    QCOMPARE(polygons.size(), std::size_t(1));
    const FracturedOutline result = fracture(polygons.front());
    QCOMPARE(pointText(result), fractured);
    const QString fault = fractureFault(polygons.front(), result, grid.width(), grid.height());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestPolygonFracture::randomPolygons()
{
    QRandomGenerator random(23);
    int holes = 0;
    for (int p = 0; p < 300; ++p) {
        const int blocks = int(random.bounded(1, 4));
        const CopperGrid grid =
            CopperGrid::random(random, 36, 30, int(random.bounded(40, 91)), blocks);
        for (const PolygonShape &polygon : tracedPolygons(grid.rows())) {
            holes += int(polygon.holes.size());
            const QString fault =
                fractureFault(polygon, fracture(polygon), grid.width(), grid.height());
            QVERIFY2(
                fault.isEmpty(),
                qPrintable(QStringLiteral("picture %1:\n%2%3").arg(p).arg(grid.text(), fault)));
        }
    }
    QVERIFY2(holes > 1000, "the pictures hold many holes");
}

QTEST_APPLESS_MAIN(TestPolygonFracture)
#include "test_polygon_fracture.moc"
