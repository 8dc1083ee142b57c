#include "CopperGrid.h"
#include "shapes/OutlineArcs.h"
#include "shapes/OutlineSmoother.h"
#include "shapes/PolygonFracture.h"

#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <vector>

namespace {

struct Point
{
    double x;
    double y;
};

using Points = std::vector<Point>;

Point toPoint(GridPoint p)
{
    return {double(p.x), double(p.y)};
}

Points toPoints(const Contour &contour)
{
    Points points;
    for (const GridPoint &p : contour)
        points.push_back(toPoint(p));
    return points;
}

Points toPoints(const SmoothContour &contour)
{
    Points points;
    for (const EighthGridPoint &p : contour)
        points.push_back({p.x(), p.y()});
    return points;
}

double distanceToEdge(Point p, Point a, Point b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = dx * dx + dy * dy;
    double t = length > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double distanceToContour(Point p, const Points &contour)
{
    double nearest = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < contour.size(); ++i)
        nearest =
            std::min(nearest, distanceToEdge(p, contour[i], contour[(i + 1) % contour.size()]));
    return nearest;
}

// Points every 1/64 pixel along each edge of a contour, its corners among them.
void forEachPointOn(const Points &contour, const std::function<void(Point)> &onPoint)
{
    for (std::size_t i = 0; i < contour.size(); ++i) {
        const Point a = contour[i];
        const Point b = contour[(i + 1) % contour.size()];
        const int steps = std::max(1, int(std::ceil(std::hypot(b.x - a.x, b.y - a.y) * 64)));
        for (int s = 0; s < steps; ++s)
            onPoint({a.x + (b.x - a.x) * s / steps, a.y + (b.y - a.y) * s / steps});
    }
}

// Whether a pixel centre lies inside the contours by the even-odd rule.
bool inside(Point p, const std::vector<const Points *> &contours)
{
    bool in = false;
    for (const Points *contour : contours)
        for (std::size_t i = 0, n = contour->size(); i < n; ++i) {
            const Point a = (*contour)[i];
            const Point b = (*contour)[(i + 1) % n];
            if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
                in = !in;
        }
    return in;
}

double orientation(Point a, Point b, Point c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool edgesMeet(Point a, Point b, Point c, Point d)
{
    const double abc = orientation(a, b, c);
    const double abd = orientation(a, b, d);
    const double cda = orientation(c, d, a);
    const double cdb = orientation(c, d, b);
    if (((abc > 0 && abd < 0) || (abc < 0 && abd > 0)) &&
        ((cda > 0 && cdb < 0) || (cda < 0 && cdb > 0)))
        return true;
    return distanceToEdge(c, a, b) == 0 || distanceToEdge(d, a, b) == 0 ||
           distanceToEdge(a, c, d) == 0 || distanceToEdge(b, c, d) == 0;
}

double distanceBetweenEdges(Point a, Point b, Point c, Point d)
{
    if (edgesMeet(a, b, c, d))
        return 0;
    return std::min({distanceToEdge(a, c, d), distanceToEdge(b, c, d), distanceToEdge(c, a, b),
                     distanceToEdge(d, a, b)});
}

std::set<std::pair<int, int>> pointsOf(const Contour &contour)
{
    std::set<std::pair<int, int>> points;
    for (std::size_t i = 0; i < contour.size(); ++i) {
        const GridPoint a = contour[i];
        const GridPoint b = contour[(i + 1) % contour.size()];
        for (int s = 0, n = std::abs(b.x - a.x) + std::abs(b.y - a.y); s < n; ++s)
            points.insert({a.x + (b.x - a.x) * s / n, a.y + (b.y - a.y) * s / n});
    }
    return points;
}

// Arcs as points a quarter pixel apart at most: the chords stray from the arc by far less than
// the arcs are kept within.
Points toPoints(const ArcContour &contour, Points *corners)
{
    Points points;
    for (std::size_t i = 0; i < contour.size(); ++i) {
        const OutlineEdge &edge = contour[i];
        const Point start{edge.start.x(), edge.start.y()};
        points.push_back(start);
        corners->push_back(start);
        if (!edge.arc)
            continue;
        const EighthGridPoint next = contour[(i + 1) % contour.size()].start;
        const Point end{next.x(), next.y()};
        const Point middle{edge.middleX, edge.middleY};
        // The circle through start, middle and end.
        const double d = 2 * (start.x * (middle.y - end.y) + middle.x * (end.y - start.y) +
                              end.x * (start.y - middle.y));
        const auto squared = [](Point p) { return p.x * p.x + p.y * p.y; };
        const Point centre{
            (squared(start) * (middle.y - end.y) + squared(middle) * (end.y - start.y) +
             squared(end) * (start.y - middle.y)) /
                d,
            (squared(start) * (end.x - middle.x) + squared(middle) * (start.x - end.x) +
             squared(end) * (middle.x - start.x)) /
                d};
        const double radius = std::hypot(start.x - centre.x, start.y - centre.y);
        const auto angle = [&](Point p) { return std::atan2(p.y - centre.y, p.x - centre.x); };
        const auto ahead = [](double a) {
            return std::fmod(std::fmod(a, 2 * M_PI) + 2 * M_PI, 2 * M_PI);
        };
        double sweep = ahead(angle(end) - angle(start));
        if (ahead(angle(middle) - angle(start)) > sweep)
            sweep -= 2 * M_PI;
        const int steps = std::max(2, int(std::ceil(std::abs(sweep) * radius * 4)));
        for (int s = 1; s < steps; ++s) {
            const double at = angle(start) + sweep * s / steps;
            points.push_back({centre.x + radius * std::cos(at), centre.y + radius * std::sin(at)});
        }
    }
    return points;
}

struct ContourPair
{
    const Contour *exactContour;
    Points exact;
    Points smooth;
    Points corners; // of the smooth contour's edges, where they end; none: every point
};

// What the smooth contours break of their promise; empty when they keep it.
QString smoothingFault(const CopperGrid &grid, const std::vector<ContourPair> &contours)
{
    for (std::size_t c = 0; c < contours.size(); ++c) {
        const Points &exact = contours[c].exact;
        const Points &smooth = contours[c].smooth;
        if (smooth.size() < 3)
            return QStringLiteral("contour %1 has %2 corners").arg(c).arg(smooth.size());
        for (const Point &p : contours[c].corners.empty() ? smooth : contours[c].corners)
            if (distanceToContour(p, exact) > 0.375 + 1e-9)
                return QStringLiteral("contour %1: corner (%2,%3) is far off the exact outline")
                    .arg(c)
                    .arg(p.x)
                    .arg(p.y);
        QString fault;
        forEachPointOn(smooth, [&](Point p) {
            const double away = distanceToContour(p, exact);
            if (fault.isEmpty() && away > smoothOutlineReach + 1e-9)
                fault = QStringLiteral("contour %1: (%2,%3) lies %4 px from the exact outline")
                            .arg(c)
                            .arg(p.x)
                            .arg(p.y)
                            .arg(away);
        });
        for (const Point &corner : exact)
            if (fault.isEmpty() && distanceToContour(corner, smooth) > 0.75)
                fault = QStringLiteral("contour %1: the exact corner (%2,%3) is lost")
                            .arg(c)
                            .arg(corner.x)
                            .arg(corner.y);
        if (!fault.isEmpty())
            return fault;
    }

    std::vector<const Points *> smooth;
    for (const ContourPair &pair : contours)
        smooth.push_back(&pair.smooth);
    for (std::int32_t y = 0; y < grid.height(); ++y)
        for (std::int32_t x = 0; x < grid.width(); ++x)
            if (inside({x + 0.5, y + 0.5}, smooth) != grid.copper(x, y))
                return QStringLiteral("pixel (%1,%2) changes sides").arg(x).arg(y);

    // Contours apart stay apart; a contour meets itself only where the exact one does.
    std::vector<std::set<std::pair<int, int>>> exactPoints;
    for (const ContourPair &pair : contours)
        exactPoints.push_back(pointsOf(*pair.exactContour));
    for (std::size_t c = 0; c < contours.size(); ++c)
        for (std::size_t d = c; d < contours.size(); ++d) {
            const Points &one = contours[c].smooth;
            const Points &two = contours[d].smooth;
            bool touchingApart = false;
            if (c != d)
                for (const auto &p : exactPoints[c])
                    touchingApart = touchingApart || exactPoints[d].count(p) != 0;
            for (std::size_t i = 0; i < one.size(); ++i)
                for (std::size_t j = c == d ? i + 2 : 0; j < two.size(); ++j) {
                    if (c == d && (j + 1) % two.size() == i)
                        continue;
                    const Point a = one[i];
                    const Point b = one[(i + 1) % one.size()];
                    const Point e = two[j];
                    const Point f = two[(j + 1) % two.size()];
                    const double apart = distanceBetweenEdges(a, b, e, f);
                    if (c != d && !touchingApart && apart < 1 - 2 * smoothOutlineReach - 1e-9)
                        return QStringLiteral("contours %1 and %2 come %3 px close")
                            .arg(c)
                            .arg(d)
                            .arg(apart);
                    // Touching contours meet only at corners they share.
                    const auto same = [](Point p, Point q) { return p.x == q.x && p.y == q.y; };
                    if ((c == d || touchingApart) && apart == 0 && !same(a, e) && !same(a, f) &&
                        !same(b, e) && !same(b, f))
                        return QStringLiteral("contours %1 and %2 cross: (%3,%4)-(%5,%6) and "
                                              "(%7,%8)-(%9,%10)")
                            .arg(c)
                            .arg(d)
                            .arg(a.x)
                            .arg(a.y)
                            .arg(b.x)
                            .arg(b.y)
                            .arg(e.x)
                            .arg(e.y)
                            .arg(f.x)
                            .arg(f.y);
                }
        }
    return {};
}

// The smooth contours with arcs fitted, as points.
std::vector<ContourPair> arcPairsOf(const std::vector<PolygonShape> &exact,
                                    std::size_t *edgeCount = nullptr)
{
    std::vector<ContourPair> pairs;
    const auto add = [&](const Contour &contour) {
        const ArcContour arcs = fitArcs(contour, smoothContour(contour));
        if (edgeCount)
            *edgeCount += arcs.size();
        ContourPair pair{&contour, toPoints(contour), {}, {}};
        pair.smooth = toPoints(arcs, &pair.corners);
        pairs.push_back(std::move(pair));
    };
    for (const PolygonShape &polygon : exact) {
        add(polygon.outline);
        for (const Contour &hole : polygon.holes)
            add(hole);
    }
    return pairs;
}

std::vector<ContourPair> pairsOf(const std::vector<PolygonShape> &exact,
                                 const std::vector<SmoothPolygon> &smooth)
{
    std::vector<ContourPair> pairs;
    for (std::size_t p = 0; p < exact.size(); ++p) {
        pairs.push_back(
            {&exact[p].outline, toPoints(exact[p].outline), toPoints(smooth[p].outline), {}});
        for (std::size_t h = 0; h < exact[p].holes.size(); ++h)
            pairs.push_back({&exact[p].holes[h],
                             toPoints(exact[p].holes[h]),
                             toPoints(smooth[p].holes[h]),
                             {}});
    }
    return pairs;
}

template <class Polygon> std::size_t cornerCount(const std::vector<Polygon> &polygons)
{
    std::size_t corners = 0;
    for (const Polygon &polygon : polygons) {
        corners += polygon.outline.size();
        for (const auto &hole : polygon.holes)
            corners += hole.size();
    }
    return corners;
}

// Pixels whose centres the predicate takes.
CopperGrid drawn(std::int32_t width, std::int32_t height,
                 const std::function<bool(double, double)> &copper)
{
    CopperGrid grid(width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            grid.at(x, y) = copper(x + 0.5, y + 0.5);
    return grid;
}

// A bar `halfWidth` to each side of the line from (x0, y0) to (x1, y1), square at its ends.
std::function<bool(double, double)> bar(double x0, double y0, double x1, double y1,
                                        double halfWidth)
{
    return [=](double x, double y) {
        const double length = std::hypot(x1 - x0, y1 - y0);
        const double along = ((x - x0) * (x1 - x0) + (y - y0) * (y1 - y0)) / length;
        const double across = ((x - x0) * (y1 - y0) - (y - y0) * (x1 - x0)) / length;
        return along >= 0 && along <= length && std::abs(across) <= halfWidth;
    };
}

std::function<bool(double, double)> disc(double cx, double cy, double radius)
{
    return [=](double x, double y) { return std::hypot(x - cx, y - cy) <= radius; };
}

} // namespace

class TestOutlineSmoother : public QObject
{
    Q_OBJECT

private slots:
    void drawnShapes_data();
    void drawnShapes();
    void randomCopper();
    void fracturedOutlines();
};

void TestOutlineSmoother::drawnShapes_data()
{
    QTest::addColumn<QString>("picture"); // CopperGrid::text()
    // Of all smooth contours together: what a good polygon of these shapes needs.
    QTest::addColumn<int>("mostCorners");
    // Edges, straight or arcs, once arcs are fitted.
    QTest::addColumn<int>("mostEdges");

    QTest::newRow("bar at 18 degrees") << drawn(100, 45, bar(5, 8, 90, 36, 4)).text() << 14 << 14;
    QTest::newRow("bar at 45 degrees") << drawn(60, 60, bar(8, 8, 52, 52, 3)).text() << 10 << 10;
    QTest::newRow("bar at 80 degrees") << drawn(30, 90, bar(10, 4, 24, 84, 2.5)).text() << 12 << 12;
    // Lines that meet inside a turn, beside the pixels' corners: fewer corners (28 through them).
    QTest::newRow("disc") << drawn(64, 64, disc(32, 32, 28)).text() << 26 << 20;
    QTest::newRow("small pad") << drawn(16, 16, disc(8, 8, 5)).text() << 16 << 10;
    const auto ring = [](double x, double y) {
        return disc(32, 32, 28)(x, y) && !disc(32, 32, 14)(x, y);
    };
    QTest::newRow("ring") << drawn(64, 64, ring).text() << 38 << 34;
    // Sharp corners stay where they are.
    QTest::newRow("L corner") << CopperGrid::fromText({"..........", ".###......", ".###......",
                                                       ".########.", ".########.", ".........."})
                                     .text()
                              << 6 << 6;
    // Pieces that meet only at a corner, and parallel bars one pixel apart.
    QTest::newRow("diagonal neighbours")
        << CopperGrid::fromText({"........", ".###....", ".###....", ".###....", "....###.",
                                 "....###.", "....###.", "........"})
               .text()
        << 8 << 8;
    // Round pads that meet only at the corner of a pixel each: arcs must not bulge there.
    struct Pads
    {
        double radius;
        double apart;
        int mostCorners;
        int mostEdges;
    };
    for (const Pads &pads : {Pads{6, 8.8, 19, 14}, Pads{8, 11.7, 23, 18}, Pads{10, 14.6, 22, 17}}) {
        const auto copper = [pads](double x, double y) {
            return disc(10, 10, pads.radius)(x, y) ||
                   disc(10 + pads.apart, 10 + pads.apart, pads.radius)(x, y);
        };
        QTest::addRow("round pads meeting at a corner, radius %g", pads.radius)
            << drawn(40, 40, copper).text() << pads.mostCorners << pads.mostEdges;
    }
    // Slanted copper on both sides of a one-pixel gap that runs in a staircase.
    const auto gap = [](double x, double y) {
        const auto step = [](double at) { return std::floor(0.3 * std::floor(at) + 8); };
        const double low = std::min(step(x), step(x - 1));
        const double high = std::max(step(x), step(x - 1));
        return (y < low && y > low - 5) || (y > high + 1 && y < high + 6);
    };
    QTest::newRow("slanted gap of a pixel") << drawn(90, 44, gap).text() << 26 << 26;
}

void TestOutlineSmoother::drawnShapes()
{
    QFETCH(QString, picture);
    const CopperGrid grid = CopperGrid::fromText(picture.split('\n', Qt::SkipEmptyParts));
    QFETCH(int, mostCorners);
    const std::vector<PolygonShape> exact = tracedPolygons(grid.rows());
    std::vector<SmoothPolygon> smooth;
    for (const PolygonShape &polygon : exact)
        smooth.push_back(smoothPolygon(polygon));
    const QString fault = smoothingFault(grid, pairsOf(exact, smooth));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY2(cornerCount(smooth) <= std::size_t(mostCorners),
             qPrintable(QStringLiteral("%1 corners (exact %2)")
                            .arg(cornerCount(smooth))
                            .arg(cornerCount(exact))));

    QFETCH(int, mostEdges);
    std::size_t edges = 0;
    const QString arcFault = smoothingFault(grid, arcPairsOf(exact, &edges));
    QVERIFY2(arcFault.isEmpty(), qPrintable(QStringLiteral("with arcs: ") + arcFault));
    QVERIFY2(edges <= std::size_t(mostEdges),
             qPrintable(QStringLiteral("%1 edges with arcs").arg(edges)));
}

// Specks, holes in holes, pieces that meet at corners: whatever the picture, the promise holds.
void TestOutlineSmoother::randomCopper()
{
    QRandomGenerator random(21);
    for (int round = 0; round < 60; ++round) {
        const CopperGrid grid = CopperGrid::random(random, 28, 24, 35 + round % 40, 1 + round % 4);
        const std::vector<PolygonShape> exact = tracedPolygons(grid.rows());
        std::vector<SmoothPolygon> smooth;
        for (const PolygonShape &polygon : exact)
            smooth.push_back(smoothPolygon(polygon));
        const QString fault = smoothingFault(grid, pairsOf(exact, smooth));
        QVERIFY2(fault.isEmpty(),
                 qPrintable(QStringLiteral("round %1: %2\n%3").arg(round).arg(fault, grid.text())));
        const QString arcFault = smoothingFault(grid, arcPairsOf(exact));
        QVERIFY2(arcFault.isEmpty(), qPrintable(QStringLiteral("round %1 with arcs: %2\n%3")
                                                    .arg(round)
                                                    .arg(arcFault, grid.text())));
    }
}

// A fractured outline keeps its bridges, so it still covers the same pixel centres; the last
// rounds are large enough that the outline is smoothed piece by piece between its bridge ends.
void TestOutlineSmoother::fracturedOutlines()
{
    QRandomGenerator random(7);
    std::size_t largest = 0;
    for (int round = 0; round < 32; ++round) {
        const bool large = round >= 30;
        const CopperGrid grid = large ? CopperGrid::random(random, 150, 130, 60, 2)
                                      : CopperGrid::random(random, 30, 26, 55 + round % 30, 2);
        for (const PolygonShape &polygon : tracedPolygons(grid.rows())) {
            if (polygon.holes.empty())
                continue;
            const FracturedOutline fractured = fracture(polygon);
            largest = std::max(largest, fractured.size());
            const Points smooth = toPoints(smoothContour(fractured));
            const CopperGrid area = rasterise(polygon, grid.width(), grid.height());
            for (std::int32_t y = 0; y < grid.height(); ++y)
                for (std::int32_t x = 0; x < grid.width(); ++x)
                    if (inside({x + 0.5, y + 0.5}, {&smooth}) != (area.at(x, y) != 0))
                        QFAIL(qPrintable(QStringLiteral("round %1, pixel (%2,%3)\n%4")
                                             .arg(round)
                                             .arg(x)
                                             .arg(y)
                                             .arg(grid.text())));
        }
    }
    QVERIFY2(largest >= 5000, qPrintable(QString::number(largest)));
}

QTEST_APPLESS_MAIN(TestOutlineSmoother)
#include "test_outline_smoother.moc"
