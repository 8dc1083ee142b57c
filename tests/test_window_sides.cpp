// Both sides of a board in the window: aligned views, nets under the pointer, two-sided runs.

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

class TestWindowSides : public WindowTest
{
    Q_OBJECT

private slots:
    void twoSidedConversion();
    void twoSidedViews();
    void netUnderPointerLit();
    void closingDuringTwoSidedRun();

private:
    // The net board's two sides in the window, the bottom scanned at `bottomDpi` (its file says
    // so) and laid under the top by `truth`; the top's copper picked on a track. The top shows.
    NetArtwork openTwoSides(const SideTransform &truth, QSize scanSize, double bottomDpi = 600);
    void waitForAlignment();
    // Waits for the picture of both sides that the bottom or both view shows, made on demand.
    void waitForSidesPicture();
    // Moves the pointer onto the pixel, from beside it: a move to where it is sends no event.
    void pointAt(QPoint pixel);
};

NetArtwork TestWindowSides::openTwoSides(const SideTransform &truth, QSize scanSize,
                                         double bottomDpi)
{
    const NetArtwork n = netArtwork();
    const QString top = path(QStringLiteral("top.bmp")),
                  bottom = path(QStringLiteral("bottom.bmp"));
    [&] {
        QVERIFY(pictureOf(drawBoard(n.art.top), false).save(top, "BMP"));
        QImage scan = pictureOf(drawBoard(mirroredScan(n.art.bottom, truth, scanSize)), true);
        scan.setDotsPerMeterX(qRound(bottomDpi / 0.0254));
        scan.setDotsPerMeterY(qRound(bottomDpi / 0.0254));
        QVERIFY(scan.save(bottom, "BMP"));
        openPicture(top);
        ctrlClickPicture(QPoint(200, 400)); // a top track
        QCOMPARE(colourTexts().size(), 1);
        m_openName = bottom;
        control<QToolButton>("btnOpenBottom")->click();
        QVERIFY(m_window->bottomShown());
        control<QToolButton>("btnTopSide")->click();
    }();
    return n;
}

void TestWindowSides::pointAt(QPoint pixel)
{
    const QPoint point = pointOf(pixel);
    QTest::mouseMove(image(), point + QPoint(1, 1));
    QTest::mouseMove(image(), point);
}

void TestWindowSides::waitForAlignment()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_window->sidesViews().state() != TwoSidedViews::State::Working,
                             60000);
    QCOMPARE(m_window->sidesViews().state(), TwoSidedViews::State::Aligned);
}

void TestWindowSides::waitForSidesPicture()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_window->shownPicture().cacheKey() != m_window->picture().cacheKey(),
                             60000);
}

// A bottom picture with its own colour list and its own resolution: the window shows either
// side, and convert writes one two-layer board of both, aligned by their holes, with the nets,
// the very file the converter writes.
void TestWindowSides::twoSidedConversion()
{
    openWindow("[CONFIG]\nXRES=600\nYRES=600\nMIL=2\nLAYER=0\n");
    // Scanned at 640 dpi: taken at the typed 600 dpi its scale would be beyond the alignment's
    // reach.
    const double bottomDpi = 640;
    const QSize scanSize(1400, 1100);
    const SideTransform truth =
        trueTransform(2.49, 600 / bottomDpi, {37.1, -20.8}, netArtwork().art.top, scanSize);
    auto *topSide = control<QToolButton>("btnTopSide");
    auto *bottomSide = control<QToolButton>("btnBottomSide");
    QVERIFY(!bottomSide->isEnabled());
    const NetArtwork n = openTwoSides(truth, scanSize, bottomDpi);

    bottomSide->click();
    QVERIFY(m_window->bottomShown() && bottomSide->isChecked() && !topSide->isChecked());
    QCOMPARE(m_window->picture().size(), scanSize);
    QVERIFY2(colourTexts().isEmpty(), "the bottom has a list of its own");
    if (m_window->shownPicture().size() == scanSize) {
        // Not aligned yet: a bottom track where the scan shows it, taken back through the
        // turn, then mirrored.
        const QPointF onTrack = truth.unmap({400, 400});
        ctrlClickPicture(QPoint(scanSize.width() - 1 - int(onTrack.x()), int(onTrack.y())));
    } else {
        ctrlClickPicture(QPoint(400, 400));
    }
    QCOMPARE(colourTexts().size(), 1);
    topSide->click();
    QVERIFY(!m_window->bottomShown());
    QCOMPARE(m_window->picture().size(), QSize(n.art.top.width, n.art.top.height));
    QCOMPARE(colourTexts().size(), 1);

    m_saveName = path(QStringLiteral("board.kicad_pcb"));
    control<QToolButton>("ToolButton2")->click();
    QCOMPARE(m_saveFilters, (QStringList{"KiCad (*.kicad_pcb)", "Gerber (*.gbr *.gtl *.gbl)",
                                         "IPC-D-356A (*.ipc)"}));
    QVERIFY(m_window->runInProgress());
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->runInProgress(), 60000);
    QTRY_COMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown[0].icon, QMessageBox::Information);
    QVERIFY2(m_shown[0].text.startsWith(QStringLiteral("转换完成！\n底层：左右镜像，旋转 2.")),
             qPrintable(m_shown[0].text));
    QVERIFY2(m_shown[0].text.contains(QStringLiteral("比例 0.93")), qPrintable(m_shown[0].text));
    const QByteArray board = readFile(m_saveName);
    QVERIFY(board.contains("(net 5 \"N5\")") && !board.contains("(net 6 "));
    QVERIFY(board.contains("(layer \"B.Cu\") (net 2))"));

    const QString cliBoard = path(QStringLiteral("cli.kicad_pcb"));
    QCOMPARE(convertWithCli({"-q", "-x", "600", "-y", "600", "-c", "#C87533", path("top.bmp"),
                             "--bottom", path("bottom.bmp"), "--bottom-colour", "#C87533",
                             "--shapes", "objects", cliBoard}),
             QByteArray());
    QVERIFY2(readFile(cliBoard) == board, "the window writes what the converter writes");
}

// Once the sides align, 底层 shows the bottom laid onto the top, unmirrored, and 双面 both seen
// through, each side's copper in its own tint. The pointer on the laid bottom reads the scan's
// own pixel, so picks there go on working.
void TestWindowSides::twoSidedViews()
{
    openWindow("[CONFIG]\nXRES=600\nYRES=600\nMIL=2\nLAYER=0\n");
    const QSize scanSize(1300, 1000);
    const SideTransform truth = trueTransform(-3.2, 1, {-30, 25}, netArtwork().art.top, scanSize);
    const NetArtwork n = openTwoSides(truth, scanSize);
    const QSize topSize(n.art.top.width, n.art.top.height);
    auto *bottomSide = control<QToolButton>("btnBottomSide");
    auto *bothSides = control<QToolButton>("btnBothSides");
    QVERIFY(bothSides->isEnabled());
    bottomSide->click();
    if (m_window->sidesViews().state() == TwoSidedViews::State::Working)
        QCOMPARE(m_window->shownPicture().size(), scanSize); // as scanned until they align
    waitForAlignment();
    auto *label = control<QLabel>("lblSides");
    QCOMPARE(label->text(), QStringLiteral("已对齐"));
    QVERIFY2(label->toolTip().startsWith(QStringLiteral("底层：左右镜像，旋转 -3.2")),
             qPrintable(label->toolTip()));
    QCOMPARE(m_window->shownPicture().size(), topSize);
    QCOMPARE(m_window->picture().size(), scanSize);

    // Where each side has copper in the top's frame: a top track, a bottom track, a ring of a
    // hole through both, bare board.
    struct Spot
    {
        QPoint pixel;
        bool top;
        bool bottom;
    };
    const Spot spots[] = {{{200, 400}, true, false},
                          {{400, 400}, false, true},
                          {{215, 200}, true, true},
                          {{1000, 300}, false, false}};
    const QRgb copper = qRgb(0xC8, 0x75, 0x33);
    for (const Spot &spot : spots) {
        const QByteArray where =
            QByteArray::number(spot.pixel.x()) + "," + QByteArray::number(spot.pixel.y());
        QVERIFY2((m_window->shownPicture().pixel(spot.pixel) == copper) == spot.bottom, where);
        pointAt(spot.pixel);
        QVERIFY2((m_window->swatchColour() == traceColourFromRgb(0xC8, 0x75, 0x33)) == spot.bottom,
                 where);
    }
    ctrlClickPicture({400, 400});
    QCOMPARE(colourTexts(), QStringList{"3372488"});

    bothSides->click();
    QVERIFY(bothSides->isChecked() && !bottomSide->isChecked());
    waitForSidesPicture();
    QCOMPARE(m_window->shownPicture().size(), topSize);
    for (const Spot &spot : spots) {
        const QByteArray where =
            QByteArray::number(spot.pixel.x()) + "," + QByteArray::number(spot.pixel.y());
        const QColor c = m_window->shownPicture().pixelColor(spot.pixel);
        const bool red = c.red() > c.green() + 40, blue = c.blue() > c.green() + 40;
        QVERIFY2(red == spot.top && blue == spot.bottom, where + " " + c.name().toLatin1());
        if (!spot.top && !spot.bottom)
            QVERIFY2(std::min({c.red(), c.green(), c.blue()}) > 200, where);
    }
    // No side to pick into.
    QVERIFY(!colourList()->isEnabled());
    ctrlClickPicture({200, 400});
    QCOMPARE(colourTexts(), QStringList{"3372488"});

    QCOMPARE(m_window->sidesViews().views()->kind, TwoSidedViews::Picture::SeeThrough);

    // The top shown, no picture of both sides is kept: each is as large as the top.
    control<QToolButton>("btnTopSide")->click();
    QCOMPARE(m_window->shownPicture().cacheKey(), m_window->picture().cacheKey());
    QVERIFY(colourList()->isEnabled());
    QVERIFY(m_window->sidesViews().views()->picture.isNull());
    bottomSide->click();
    waitForSidesPicture();
    QCOMPARE(m_window->sidesViews().views()->kind, TwoSidedViews::Picture::AlignedBottom);
}

// Pointing at a pad or via lights its whole net on both sides, once the objects are shown: the
// pads of the side in view count, a through-hole pad on both.
void TestWindowSides::netUnderPointerLit()
{
    openWindow("[CONFIG]\nXRES=600\nYRES=600\nMIL=2\nLAYER=0\n");
    const QSize scanSize(1300, 1000);
    openTwoSides(trueTransform(1.3, 1, {20, -35}, netArtwork().art.top, scanSize), scanSize);
    waitForAlignment();
    const auto point = [this](QPoint pixel) {
        pointAt(pixel);
        return m_window->litNet();
    };
    QCOMPARE(point({300, 200}), 0); // objects not shown, nothing converted

    control<QToolButton>("btnObjects")->click();
    using View = MainWindow::SideView;
    struct Case
    {
        View view;
        QPoint pixel;
        int trueNet; // 0: nothing lights
    };
    // Pads and vias; tracks and the pour of the side in view (a1-b1 and a2-a3 are the top's,
    // a3-b3 and b2-b3 the bottom's); bare board and a pad of no net light nothing.
    const Case cases[] = {
        {View::Top, {300, 200}, 2},    {View::Top, {400, 600}, 2},    {View::Top, {200, 200}, 1},
        {View::Top, {900, 450}, 5},    {View::Top, {800, 200}, 3},    {View::Top, {800, 400}, 0},
        {View::Top, {200, 400}, 1},    {View::Top, {350, 200}, 2},    {View::Top, {400, 400}, 0},
        {View::Top, {700, 800}, 4},    {View::Top, {150, 800}, 0},    {View::Top, {600, 400}, 0},
        {View::Bottom, {800, 400}, 3}, {View::Bottom, {500, 200}, 3}, {View::Bottom, {900, 450}, 0},
        {View::Bottom, {400, 400}, 2}, {View::Bottom, {350, 600}, 2}, {View::Bottom, {800, 300}, 3},
        {View::Bottom, {200, 400}, 0}, {View::Bottom, {700, 800}, 0}, {View::Both, {800, 400}, 3},
        {View::Both, {900, 450}, 5},   {View::Both, {400, 400}, 2},   {View::Both, {200, 400}, 1},
        {View::Both, {600, 600}, 0}};
    const char *buttons[] = {"btnTopSide", "btnBottomSide", "btnBothSides"};
    std::map<int, int> written; // true net to the lit one
    for (const Case &c : cases) {
        control<QToolButton>(buttons[int(c.view)])->click();
        if (c.view != View::Top)
            waitForSidesPicture();
        const int lit = point(c.pixel);
        const QByteArray where =
            QByteArray(buttons[int(c.view)]) + " " + QByteArray::number(c.pixel.x()) + "," +
            QByteArray::number(c.pixel.y()) + " lit " + QByteArray::number(lit);
        QVERIFY2((lit == 0) == (c.trueNet == 0), where);
        if (c.trueNet != 0) {
            const auto [known, added] = written.emplace(c.trueNet, lit);
            QVERIFY2(known->second == lit, where);
        }
    }
    QCOMPARE(written.size(), std::size_t(5));
    // The bottom has no colours of its own: its objects are those of the top's colours.
    control<QToolButton>("btnBottomSide")->click();
    QVERIFY(colourTexts().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(image()->objectRecognition().state() == ObjectRecognition::State::Done,
                             30000);
    QVERIFY(shownObjects() && shownObjects()->viaCount() == 2);
    QCOMPARE(std::set<int>({written[1], written[2], written[3], written[4], written[5]}).size(),
             std::size_t(5));

    // Drawn lit on both sides: the top's track and the bottom's, over the top's picture; the
    // copper of other nets as it was.
    control<QToolButton>("btnTopSide")->click();
    QCOMPARE(point({300, 200}), written[2]);
    QTRY_VERIFY(image()->isSettled());
    const QImage lit = grabView();
    QCOMPARE(point({1000, 300}), 0);
    QVERIFY(!image()->netHighlight());
    QTRY_VERIFY(image()->isSettled());
    const QImage unlit = grabView();
    const auto colourAt = [&](const QImage &view, QPoint pixel) {
        return view.pixelColor(pointOf(pixel));
    };
    const QColor topTrack = colourAt(lit, {350, 200}), bottomTrack = colourAt(lit, {400, 400});
    QVERIFY2(topTrack.red() > 200 && topTrack.green() > 150 && topTrack.blue() < 120,
             qPrintable(topTrack.name()));
    QVERIFY2(bottomTrack.blue() > 200 && bottomTrack.green() > 150 && bottomTrack.red() < 120,
             qPrintable(bottomTrack.name()));
    QCOMPARE(colourAt(unlit, {400, 400}).rgb(), qRgb(255, 255, 255));
    QCOMPARE(colourAt(lit, {200, 400}), colourAt(unlit, {200, 400}));
}

// Closing the window while both sides convert stops the run: no file, and no wait for its end.
void TestWindowSides::closingDuringTwoSidedRun()
{
    openWindow("[CONFIG]\nXRES=600\nYRES=600\nMIL=2\nLAYER=0\n");
    const QSize scanSize(1300, 1000);
    openTwoSides(trueTransform(2, 1, {10, 10}, netArtwork().art.top, scanSize), scanSize);
    m_saveName = path(QStringLiteral("board.kicad_pcb"));
    control<QToolButton>("ToolButton2")->click();
    QVERIFY(m_window->runInProgress());
    m_window->close();
    m_window.reset();
    QVERIFY(!QFile::exists(m_saveName));
    QVERIFY(m_shown.isEmpty());
}

QTEST_MAIN(TestWindowSides)
#include "test_window_sides.moc"
