#include "ObjectIndex.h"
#include "ObjectMarker.h"

#include <QLineF>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double squared = d.x() * d.x() + d.y() * d.y();
    const double t =
        squared > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / squared, 0.0, 1.0) : 0.0;
    return QLineF(p, a + d * t).length();
}

// How far inside a pad's outline a point lies (negative outside), in picture pixels.
double depthInPad(const Pad &pad, QPointF p)
{
    const double turn = pad.angleDegrees * std::numbers::pi / 180;
    const QPointF along(std::cos(turn), std::sin(turn)), across(-along.y(), along.x());
    const QPointF offset = p - pad.centre;
    const double u = QPointF::dotProduct(offset, along), v = QPointF::dotProduct(offset, across);
    const double halfWidth = pad.width / 2, halfHeight = pad.height / 2;
    switch (pad.shape) {
    case PadShape::Rect:
        return std::min(halfWidth - std::abs(u), halfHeight - std::abs(v));
    case PadShape::Round:
    case PadShape::Oblong:
        break;
    }
    const double radius = std::min(halfWidth, halfHeight);
    const double reach = std::max(halfWidth, halfHeight) - radius;
    const QPointF axis = halfWidth >= halfHeight ? along : across;
    return radius - distanceToSegment(p, pad.centre - axis * reach, pad.centre + axis * reach);
}

} // namespace

// What the objects view marks: exactly the view pixels whose centres lie in an object.
class TestObjectMarks : public QObject
{
    Q_OBJECT

private slots:
    void shapesMarkTheirPixels_data()
    {
        QTest::addColumn<double>("zoom");
        for (const double zoom : {0.5, 1.5, 4.0})
            QTest::addRow("zoom %g", zoom) << zoom;
    }

    // Tracks at several angles and every pad shape, one turned, against the plain rule.
    void shapesMarkTheirPixels()
    {
        QFETCH(double, zoom);
        const std::vector<TrackSegment> tracks = {{{10.3, 12.5}, {70.8, 12.5}, 6},
                                                  {{20, 30}, {20.4, 80}, 9.5},
                                                  {{35.5, 25.2}, {78.1, 61.7}, 4.2}};
        std::vector<Pad> pads(3);
        pads[0] = {{95.5, 20.5}, 24, 24, PadShape::Round, 0, 12, false};
        pads[1] = {{95, 60}, 30, 14, PadShape::Rect, 30, 0, false};
        pads[2] = {{60.2, 90.7}, 12, 28, PadShape::Oblong, 0, 6, true};
        const ObjectIndex objects(tracks, pads, QSize(120, 110));
        // Away from the view's corner, so that the area's origin counts.
        const QRect area(QPoint(qFloor(4 * zoom), qFloor(3 * zoom)),
                         QSize(qCeil(112 * zoom), qCeil(104 * zoom)));
        std::vector<std::uint8_t> marks(std::size_t(area.width()) * area.height(), Bare);
        ObjectMarker().mark(objects, zoom, area, marks.data());

        int inside = 0;
        for (int y = 0; y < area.height(); ++y) {
            for (int x = 0; x < area.width(); ++x) {
                const QPointF p = (QPointF(area.topLeft()) + QPointF(x + 0.5, y + 0.5)) / zoom;
                double depth = -HUGE_VAL;
                for (const TrackSegment &track : tracks)
                    depth = std::max(depth, std::max(track.width / 2, 0.5 / zoom) -
                                                distanceToSegment(p, track.from, track.to));
                for (const Pad &pad : pads)
                    depth = std::max(depth, depthInPad(pad, p));
                if (std::abs(depth) < 1e-9)
                    continue; // on an outline: either way
                const std::uint8_t mark = marks[std::size_t(y) * area.width() + x];
                QVERIFY2((mark != Bare) == (depth > 0),
                         qPrintable(QStringLiteral("view pixel %1,%2 (picture %3,%4): mark %5")
                                        .arg(x)
                                        .arg(y)
                                        .arg(p.x())
                                        .arg(p.y())
                                        .arg(mark)));
                inside += depth > 0;
            }
        }
        QVERIFY(inside > 0);
    }

    // Zoomed in, pads are filled inside a ring of their own, vias in other marks, drills ringed,
    // and tracks carry their centre lines; far out these are left out.
    void detailShowsWhereItFits()
    {
        const std::vector<TrackSegment> tracks = {{{10, 20}, {50, 20}, 8}};
        std::vector<Pad> pads(2);
        pads[0] = {{80, 20}, 30, 30, PadShape::Round, 0, 14, false};
        pads[1] = {{80, 60}, 20, 20, PadShape::Round, 0, 10, true};
        const ObjectIndex objects(tracks, pads, QSize(100, 80));
        const auto marksAt = [&](double zoom) {
            const QRect area(0, 0, qCeil(100 * zoom), qCeil(80 * zoom));
            std::vector<std::uint8_t> marks(std::size_t(area.width()) * area.height(), Bare);
            ObjectMarker().mark(objects, zoom, area, marks.data());
            return [=](QPointF picture) {
                const QPoint pixel(qFloor(picture.x() * zoom), qFloor(picture.y() * zoom));
                return marks[std::size_t(pixel.y()) * area.width() + pixel.x()];
            };
        };
        const auto near = marksAt(4);
        QCOMPARE(near({30, 20}), CentreLine);
        QCOMPARE(near({30, 22}), TrackFill);
        QCOMPARE(near({80, 20}), PadFill);
        QCOMPARE(near({80 + 14.9, 20}), PadEdge); // the outline
        QCOMPARE(near({80 + 6.9, 20}), PadEdge);  // the drill
        QCOMPARE(near({80 + 10, 20}), PadFill);
        QCOMPARE(near({80, 60}), ViaFill);
        QCOMPARE(near({80, 60 + 9.9}), ViaEdge);
        const auto far = marksAt(0.125);
        QCOMPARE(far({30, 20}), TrackFill);
        QCOMPARE(far({80, 20}), PadFill);
        QCOMPARE(far({80 + 13, 20}), PadFill);
        QCOMPARE(far({80 + 7, 20}), PadFill);
    }
};

QTEST_GUILESS_MAIN(TestObjectMarks)
#include "test_object_marks.moc"
