// The picture view: zoom, the pixel under the pointer, the overlay and the objects drawn.

#include "WindowTest.h"

#include "BitmapFiles.h"
#include "ColourListModel.h"
#include "ObjectBoards.h"
#include "ObjectIndex.h"
#include "ObjectPainter.h"
#include "PictureScrollArea.h"
#include "PictureView.h"
#include "TwoSidedArtwork.h"
#include "TwoSidedViews.h"
#include "colour/CieLab.h"
#include "colour/ColourMatcher.h"
#include "colour/RowMatcher.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

class TestWindowView : public WindowTest
{
    Q_OBJECT

private slots:
    void pixelUnderPointerAtEveryZoom();
    void fitAndActualSize();
    void zoomedOutThinLinesStayWhole();
    void overlayShowsWhatTheRuleMatches();
    void toleranceControlChangesSelectedItemOnly();
    void objectsFoundAndDrawn();
    void objectsFollowEveryChange();

private:
    void pressKeys(int key);
    void checkPixelsUnderPointer(const char *when);
    void showObjectBoard();
};

void TestWindowView::pressKeys(int key)
{
    QTest::keyClick(m_window.get(), Qt::Key(key), Qt::ControlModifier);
}

// At points spread over the visible view, the swatch takes the pixel shown there: zoomed in,
// the very colour on the screen; zoomed out, one of the pixels the screen pixel is made of.
void TestWindowView::checkPixelsUnderPointer(const char *when)
{
    PictureView *view = image();
    const QRect visible = view->visibleRegion().boundingRect().adjusted(1, 1, -1, -1);
    QVERIFY2(!visible.isEmpty(), when);
    const QImage shown = view->grab(visible).toImage();
    const double zoom = view->zoom();
    const QSize size = m_window->picture().size();
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            const QPoint offset(visible.width() * (2 * i + 1) / 10,
                                visible.height() * (2 * j + 1) / 10);
            const QPoint point = visible.topLeft() + offset;
            hover(view, point);
            const QString where = QStringLiteral("%1 at zoom %2, view point %3,%4")
                                      .arg(QLatin1String(when))
                                      .arg(zoom)
                                      .arg(point.x())
                                      .arg(point.y());
            if (zoom >= 1) {
                QVERIFY2(m_window->swatchColour() == colourOf(shown.pixelColor(offset)),
                         qPrintable(where));
                continue;
            }
            const QPoint pixel = pixelOfColour(m_window->swatchColour());
            const auto within = [zoom](int coordinate, int viewCoordinate, int extent) {
                const int first = int(std::floor(viewCoordinate / zoom));
                const int last =
                    std::min(extent - 1, int(std::ceil((viewCoordinate + 1) / zoom)) - 1);
                return coordinate >= first && coordinate <= last;
            };
            QVERIFY2(within(pixel.x(), point.x(), size.width()) &&
                         within(pixel.y(), point.y(), size.height()),
                     qPrintable(where));
        }
    }
}

void TestWindowView::pixelUnderPointerAtEveryZoom()
{
    openWindow();
    const QImage picture = coordinatePicture(1000, 700);
    loadPicture(picture);
    PictureView *view = image();
    QVERIFY(view->zoom() < 1);
    QTRY_VERIFY(view->isSettled());
    checkPixelsUnderPointer("fitted");

    pressKeys(Qt::Key_1);
    QCOMPARE(view->zoom(), 1.0);
    checkPixelsUnderPointer("1:1");
    pressKeys(Qt::Key_Plus);
    QCOMPARE(view->zoom(), 1.5);
    checkPixelsUnderPointer("a step in");

    // Ctrl + wheel keeps the pixel under the pointer where it is, while the view scrolls.
    const QPoint anchor = scrollArea()->viewport()->rect().center() + QPoint(37, -23);
    const auto pixelAtAnchor = [&] {
        hover(view, anchor - view->pos());
        return pixelOfColour(m_window->swatchColour());
    };
    const QPoint anchored = pixelAtAnchor();
    for (const double zoom : {2.0, 3.0, 4.0, 6.0}) {
        const QPointF at = anchor - view->pos();
        QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
        QCOMPARE(view->zoom(), zoom);
        QCOMPARE(pixelAtAnchor(), anchored);
    }
    QVERIFY2(scrollArea()->horizontalScrollBar()->value() > 0, "zoomed around, not the corner");
    checkPixelsUnderPointer("zoomed in by the wheel");

    // Mirroring keeps the zoom and the scrolled place: the anchor now shows the mirror pixel.
    const QPoint scrolled(scrollArea()->horizontalScrollBar()->value(),
                          scrollArea()->verticalScrollBar()->value());
    control<QToolButton>("SpeedButton1")->click();
    QCOMPARE(view->zoom(), 6.0);
    QCOMPARE(QPoint(scrollArea()->horizontalScrollBar()->value(),
                    scrollArea()->verticalScrollBar()->value()),
             scrolled);
    QCOMPARE(pixelAtAnchor(), QPoint(picture.width() - 1 - anchored.x(), anchored.y()));
    checkPixelsUnderPointer("mirrored");
    control<QToolButton>("SpeedButton1")->click(); // the colours tell picture places again

    for (const double zoom : {4.0, 3.0, 2.0, 1.5, 1.0, 0.75, 0.5, 0.375}) {
        pressKeys(Qt::Key_Minus);
        QCOMPARE(view->zoom(), zoom);
    }
    QTRY_VERIFY(view->isSettled());
    checkPixelsUnderPointer("zoomed out");
}

void TestWindowView::fitAndActualSize()
{
    openWindow();
    const QImage wide = coordinatePicture(3000, 1000);
    loadPicture(wide);
    PictureView *view = image();
    QScrollArea *area = scrollArea();
    const auto fitsExactly = [&] {
        const QSize viewport = area->viewport()->size();
        const QSize shown = view->size();
        return shown.width() <= viewport.width() && shown.height() <= viewport.height() &&
               (shown.width() >= viewport.width() - 1 || shown.height() >= viewport.height() - 1);
    };
    QVERIFY2(fitsExactly(), "a loaded picture opens fitted to the view");
    QCOMPARE(area->horizontalScrollBar()->maximum(), 0);

    pressKeys(Qt::Key_1);
    QCOMPARE(view->size(), wide.size());
    QVERIFY(area->horizontalScrollBar()->maximum() > 0);
    pressKeys(Qt::Key_0);
    QVERIFY(fitsExactly());

    m_window->resize(1000, 720);
    QVERIFY2(fitsExactly(), "a fitted view stays fitted when the window grows");
    control<QToolButton>("btnZoomIn")->click();
    const double zoomedIn = view->zoom();
    m_window->resize(900, 650);
    QCOMPARE(view->zoom(), zoomedIn);

    const QImage tiny = makePicture({"#r.", "..b"});
    loadPicture(tiny);
    QCOMPARE(view->size(), tiny.size() * 32); // the largest zoom
    control<QToolButton>("btnZoomIn")->click();
    QCOMPARE(view->zoom(), 32.0);
    control<QToolButton>("btnActual")->click();
    QCOMPARE(grabView(), tiny);
}

void TestWindowView::zoomedOutThinLinesStayWhole()
{
    // One-pixel lines on white, placed off the rows and columns a reduction by four would keep
    // when it took every fourth pixel.
    QImage picture(512, 512, QImage::Format_BGR888);
    picture.fill(Qt::white);
    for (int x = 0; x < 512; ++x) {
        picture.setPixelColor(x, 401, Qt::black);
        picture.setPixelColor(x, 60 + x / 3, Qt::black);
    }
    openWindow();
    loadPicture(picture);
    while (image()->zoom() > 0.25)
        pressKeys(Qt::Key_Minus);
    QCOMPARE(image()->zoom(), 0.25);
    QTRY_VERIFY(image()->isSettled());

    const QImage shown = grabView();
    QCOMPARE(shown.size(), QSize(128, 128));
    const auto darkest = [&shown](QRect area) {
        int value = 255;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                value = std::min(value, shown.pixelColor(x, y).lightness());
        return value;
    };
    for (int x = 1; x < 127; ++x) {
        QVERIFY2(darkest(QRect(x, 99, 1, 3)) < 224, qPrintable(QString::number(x)));
        QVERIFY2(darkest(QRect(x, 0, 1, 100)) < 224, qPrintable(QString::number(x)));
    }
}

void TestWindowView::overlayShowsWhatTheRuleMatches()
{
    openWindow();
    QImage picture(24, 16, QImage::Format_BGR888);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(x, y, QColor(90 + 6 * x, 70 + 6 * y, 60 + 2 * (x ^ y)));
    loadPicture(picture);
    ctrlClickPicture(QPoint(6, 4));
    ctrlClickPicture(QPoint(12, 8));
    QListView *list = colourList();
    auto *tolerance = control<QDoubleSpinBox>("spnTol");
    list->setCurrentIndex(colours()->index(0, 0));
    tolerance->setValue(15);
    list->setCurrentIndex(colours()->index(1, 0));
    tolerance->setValue(12.5);
    list->clearSelection();

    QList<PickedColour> colours;
    for (int row = 0; row < this->colours()->rowCount(); ++row)
        colours.append(
            this->colours()->index(row, 0).data(ColourListModel::colourRole).value<PickedColour>());
    QCOMPARE(colours.size(), 2);
    QCOMPARE(colours[1].tolerance, 12.5);
    const ColourMatcher matcher(colours);
    const auto labelOf = [&](int x, int y) {
        return matcher.label(colourOf(picture.pixelColor(x, y)));
    };
    const auto inBoth = [&](int x, int y) {
        const Lab lab = labOf(colourOf(picture.pixelColor(x, y)));
        return deltaE76(lab, labOf(colours[0].colour)) <= colours[0].tolerance &&
               deltaE76(lab, labOf(colours[1].colour)) <= colours[1].tolerance;
    };
    bool overlapping = false;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            overlapping = overlapping || inBoth(x, y);
    QVERIFY2(overlapping, "the two tolerances share pixels");

    auto *counted = control<QLabel>("lblCopper");
    control<QToolButton>("btnCopper")->click();
    // Zoomed in, a pixel is tinted exactly when it is copper: of any item, or of the hovered one.
    const auto checkTint = [&](std::uint32_t onlyLabel) {
        QTRY_VERIFY(image()->isSettled());
        const QImage shown = grabView();
        qint64 copper = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const std::uint32_t label = labelOf(x, y);
                const bool expected = onlyLabel == 0 ? label != 0 : label == onlyLabel;
                copper += expected;
                const QPoint centre(qFloor((x + 0.5) * image()->zoom()),
                                    qFloor((y + 0.5) * image()->zoom()));
                const bool tinted = shown.pixelColor(centre) != picture.pixelColor(x, y);
                QVERIFY2(
                    tinted == expected,
                    qPrintable(QStringLiteral("pixel %1,%2 label %3").arg(x).arg(y).arg(label)));
            }
        }
        QVERIFY(copper > 0);
        const QString share = QString::number(
            100.0 * double(copper) / double(picture.width() * picture.height()), 'f', 1);
        QCOMPARE(counted->text(), QStringLiteral("%1 像素 (%2%)").arg(copper).arg(share));
    };
    checkTint(0);
    QTest::mouseMove(list->viewport(), itemCentre(1));
    checkTint(2);
    QTest::mouseMove(list->viewport(), itemCentre(0));
    checkTint(1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(list->viewport(), &leave);
    checkTint(0);

    // Zoomed out to 1/2, a screen pixel is tinted when its two by two pixels hold any copper.
    while (image()->zoom() > 0.5)
        pressKeys(Qt::Key_Minus);
    QTRY_VERIFY(image()->isSettled());
    const QImage tinted = grabView();
    control<QToolButton>("btnCopper")->click();
    QVERIFY(counted->text().isEmpty());
    const QImage plain = grabView();
    QCOMPARE(plain.size(), QSize(12, 8));
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const bool copper = labelOf(2 * x, 2 * y) || labelOf(2 * x + 1, 2 * y) ||
                                labelOf(2 * x, 2 * y + 1) || labelOf(2 * x + 1, 2 * y + 1);
            QCOMPARE(tinted.pixelColor(x, y) != plain.pixelColor(x, y), copper);
        }
    }
}

void TestWindowView::toleranceControlChangesSelectedItemOnly()
{
    openWindow();
    loadPicture(makePicture({"#rb.", "...."}));
    for (int x = 0; x < 3; ++x)
        ctrlClickPicture(QPoint(x, 0));
    QCOMPARE(colourTexts(), (QStringList{"0", "255", "16711680"}));
    QListView *list = colourList();
    auto *number = control<QDoubleSpinBox>("spnTol");
    auto *slider = control<QSlider>("sldTol");
    const auto clickItem = [this, list](int row, Qt::MouseButton button,
                                        Qt::KeyboardModifiers keys) {
        QTest::mouseClick(list->viewport(), button, keys, itemCentre(row));
    };

    clickItem(1, Qt::LeftButton, Qt::NoModifier);
    number->setValue(12.5);
    QCOMPARE(colourTexts(), (QStringList{"0", "255 \u00B112.5", "16711680"}));
    QCOMPARE(slider->value(), 25);
    slider->setValue(40);
    QCOMPARE(number->value(), 20.0);
    QCOMPARE(colourTexts(), (QStringList{"0", "255 \u00B120", "16711680"}));

    // Selecting shows the item's own tolerance and changes no item.
    clickItem(2, Qt::LeftButton, Qt::NoModifier);
    QCOMPARE(number->value(), 0.0);
    QCOMPARE(slider->value(), 0);
    clickItem(1, Qt::LeftButton, Qt::NoModifier);
    QCOMPARE(number->value(), 20.0);
    QCOMPARE(colourTexts(), (QStringList{"0", "255 \u00B120", "16711680"}));

    // A pick takes the last tolerance set; a colour already listed is not added again.
    ctrlClickPicture(QPoint(3, 0));
    ctrlClickPicture(QPoint(1, 0));
    QCOMPARE(colourTexts(), (QStringList{"0", "255 \u00B120", "16711680", "16777215 \u00B120"}));

    // With nothing selected the control sets the next pick's tolerance alone.
    clickItem(3, Qt::LeftButton, Qt::NoModifier);
    clickItem(3, Qt::RightButton, Qt::ControlModifier);
    QCOMPARE(number->value(), 20.0);
    number->setValue(7);
    QCOMPARE(colourTexts(), (QStringList{"0", "255 \u00B120", "16711680"}));
    ctrlClickPicture(QPoint(1, 1));
    QCOMPARE(colourTexts().last(), QStringLiteral("16777215 \u00B17"));
}

namespace {

// At 600 dpi: a straight track 8 px (13 mil) wide, and a round pad 40 px (67 mil) across with a
// drill of 20 px (33 mil), too large for a via.
const TrackSegment boardTrack{QPointF(40, 50), QPointF(200, 50), 8};
const Pad boardPad{QPointF(250, 140), 40, 40, PadShape::Round, 0, 20, false};
const QColor boardCopper(200, 60, 40);

} // namespace

// Opens the board with one track and one pad, picks its copper and shows the objects.
void TestWindowView::showObjectBoard()
{
    TrueBoard board;
    board.width = 320;
    board.height = 200;
    board.tracks = {boardTrack};
    board.pads = {boardPad};
    openWindow();
    loadPicture(pictureOf(drawBoard(board), boardCopper));
    control<QLineEdit>("edtx")->setText(QStringLiteral("600"));
    control<QLineEdit>("edty")->setText(QStringLiteral("600"));
    ctrlClickPicture(QPoint(100, 50));
    QCOMPARE(colourTexts().size(), 1);
    control<QToolButton>("btnObjects")->click();
    QCOMPARE(control<QLabel>("lblObjects")->text(), QStringLiteral("识别中…"));
    QTRY_VERIFY(image()->isSettled());
}

void TestWindowView::objectsFoundAndDrawn()
{
    showObjectBoard();
    const std::shared_ptr<const ObjectIndex> objects = shownObjects();
    QVERIFY(objects);
    QCOMPARE(objects->pads().size(), std::size_t(1));
    const Pad &pad = objects->pads().front();
    QCOMPARE(pad.shape, PadShape::Round);
    QVERIFY(!pad.via);
    QVERIFY2(QLineF(pad.centre, boardPad.centre).length() < 1 &&
                 std::abs(pad.width - boardPad.width) < 2 &&
                 std::abs(pad.drill - boardPad.drill) < 2,
             qPrintable(QStringLiteral("pad at %1,%2 width %3 drill %4")
                            .arg(pad.centre.x())
                            .arg(pad.centre.y())
                            .arg(pad.width)
                            .arg(pad.drill)));
    QVERIFY(!objects->tracks().empty());
    double length = 0;
    for (const TrackSegment &track : objects->tracks()) {
        for (const QPointF end : {track.from, track.to})
            QVERIFY(std::abs(end.y() - 50) < 1.5 && end.x() > 36 && end.x() < 204);
        QVERIFY(std::abs(track.width - boardTrack.width) < 1.5);
        length += QLineF(track.from, track.to).length();
    }
    QVERIFY2(length > 0.8 * QLineF(boardTrack.from, boardTrack.to).length(),
             qPrintable(QString::number(length)));
    QCOMPARE(control<QLabel>("lblObjects")->text(),
             QStringLiteral("线 %1 盘 1 孔 0").arg(objects->tracks().size()));

    // Zoomed in, strokes with centre lines, outlines and drills; far out, lines and dots. Only
    // the objects change the view, and only where they are.
    auto *objectsButton = control<QToolButton>("btnObjects");
    for (const double zoom : {2.0, 0.125}) {
        control<PictureScrollArea>("ScrollBox1")->zoomAround(zoom, QPoint());
        QCOMPARE(image()->zoom(), zoom);
        QTRY_VERIFY(image()->isSettled());
        const QImage shown = grabView();
        objectsButton->click();
        const QImage plain = grabView();
        objectsButton->click();
        QVERIFY(image()->isSettled()); // shown again at once: nothing changed meanwhile
        const auto viewPixel = [zoom](double x, double y) {
            return QPoint(qFloor(x * zoom), qFloor(y * zoom));
        };
        const auto checkTinted = [&](QPointF at, QRgb colour) {
            const QPoint pixel = viewPixel(at.x(), at.y());
            const QColor before = plain.pixelColor(pixel), after = shown.pixelColor(pixel);
            QVERIFY2(colourDistance(after, colour) < colourDistance(before, colour) - 20,
                     qPrintable(QStringLiteral("zoom %1 at %2,%3: %4 over %5")
                                    .arg(zoom)
                                    .arg(at.x())
                                    .arg(at.y())
                                    .arg(after.name(), before.name())));
        };
        checkTinted(boardPad.centre, ObjectPainter::padColour());
        for (const double x : {60.0, 120.0, 180.0})
            checkTinted(QPointF(x, 50), ObjectPainter::trackColour());
        for (const QPointF away : {QPointF(300, 15), QPointF(120, 82), QPointF(120, 20),
                                   QPointF(250, 96), QPointF(200, 140)})
            QCOMPARE(shown.pixelColor(viewPixel(away.x(), away.y())),
                     plain.pixelColor(viewPixel(away.x(), away.y())));
    }
}

void TestWindowView::objectsFollowEveryChange()
{
    showObjectBoard();
    auto *status = control<QLabel>("lblObjects");
    auto *x = control<QLineEdit>("edtx");
    auto *y = control<QLineEdit>("edty");
    QVERIFY(!shownObjects()->tracks().empty());

    // Objects are judged in mils: at 2400 dpi the line is 3 mil, too thin for a track, and the
    // pad 17 mil, a via.
    x->setText(QStringLiteral("2400"));
    QCOMPARE(status->text(), QStringLiteral("分辨率无效"));
    y->setText(QStringLiteral("2400"));
    QCOMPARE(status->text(), QStringLiteral("识别中…"));
    QTRY_VERIFY(image()->isSettled());
    QCOMPARE(status->text(), QStringLiteral("线 0 盘 0 孔 1"));
    QCOMPARE(shownObjects()->viaCount(), 1);
    x->setText(QStringLiteral("600"));
    y->setText(QStringLiteral("600"));
    QTRY_VERIFY(image()->isSettled());
    QVERIFY(!shownObjects()->tracks().empty());

    // A mirrored picture drops its objects at once and finds them mirrored.
    control<QToolButton>("SpeedButton1")->click();
    QVERIFY(!shownObjects());
    QTRY_VERIFY(image()->isSettled());
    QCOMPARE(shownObjects()->pads().size(), std::size_t(1));
    QVERIFY(QLineF(shownObjects()->pads().front().centre, QPointF(320 - 250, 140)).length() < 1);

    // A colour of nothing on the board: no copper, no objects, nothing drawn.
    const QImage before = grabView();
    QVERIFY(colours()->setData(colours()->index(0, 0), QVariant::fromValue(PickedColour{65280, 0}),
                               ColourListModel::colourRole));
    QCOMPARE(status->text(), QStringLiteral("识别中…"));
    QTRY_VERIFY(image()->isSettled());
    QCOMPARE(status->text(), QStringLiteral("线 0 盘 0 孔 0"));
    QVERIFY(shownObjects()->tracks().empty() && shownObjects()->pads().empty());
    const QImage after = grabView();
    control<QToolButton>("btnObjects")->click();
    QVERIFY(status->text().isEmpty());
    QCOMPARE(after, grabView());
    QVERIFY(after != before);
}

QTEST_MAIN(TestWindowView)
#include "test_window_view.moc"
