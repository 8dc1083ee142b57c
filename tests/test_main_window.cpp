// The window's controls, colour lists, settings file and conversions.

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

class TestMainWindow : public WindowTest
{
    Q_OBJECT

private slots:
    void digitFilter_data();
    void digitFilter();
    void digitsOnlyByEveryRoute_data();
    void digitsOnlyByEveryRoute();
    void refusedDragStaysAtItsSource();
    void storedTextOnlyLosesCharacters();
    void pickingColours();
    void backgroundPicks();
    void despeckleControl();
    void selectingAndDeletingColours();
    void settingsRoundTrip();
    void enabledStateFollowsLoads();
    void openDialogOffersLoadableKinds();
    void fileResolutionShownWhenDifferent_data();
    void fileResolutionShownWhenDifferent();
    void fileResolutionFollowsEditsAndLoads();
    void mirrorTwiceRestores();
    void convertRefusesWithoutDialog();
    void wholeConversion_data();
    void wholeConversion();
    void closingDuringRun();
    void changesDuringRunLeaveItAlone();
    void failedRunShowsError();
    void outputNeverReplacesPicture();
    void saveDialogOffersEveryFormat_data();
    void saveDialogOffersEveryFormat();
    void saveDialogOffersSmoothOutlines();
    void unwritableSettingsFile();
    void settingsNotSavedAtExit_data();
    void settingsNotSavedAtExit();
};

void TestMainWindow::digitFilter_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QList<int>>("keys"); // key codes, pressed in turn
    QTest::addColumn<QString>("texts");   // the character each key produces, '~' for none
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("expected");

    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("digit is typed") << "edtx" << QList<int>{Qt::Key_7} << "7" << none << "6007";
    QTest::newRow("letter dropped") << "edtx" << QList<int>{Qt::Key_A} << "a" << none << "600";
    QTest::newRow("minus dropped") << "edty" << QList<int>{Qt::Key_Minus} << "-" << none << "600";
    QTest::newRow("dot dropped") << "edtmil" << QList<int>{Qt::Key_Period} << "." << none << "2";
    QTest::newRow("space dropped") << "edtx" << QList<int>{Qt::Key_Space} << " " << none << "600";
    QTest::newRow("backspace dropped")
        << "edtx" << QList<int>{Qt::Key_Backspace} << "\b" << none << "600";
    QTest::newRow("delete works") << "edtx" << QList<int>{Qt::Key_Home, Qt::Key_Delete} << "~\x7f"
                                  << none << "00";
    QTest::newRow("arrows work") << "edty" << QList<int>{Qt::Key_Left, Qt::Key_5} << "~5" << none
                                 << "6050";
    QTest::newRow("ctrl+a dropped") << "edtx" << QList<int>{Qt::Key_A, Qt::Key_1}
                                    << "\x01"
                                       "1"
                                    << ctrl << "6001";
    QTest::newRow("ctrl+v dropped") << "edtmil" << QList<int>{Qt::Key_V} << "\x16" << ctrl << "2";
    QTest::newRow("ctrl+z dropped") << "edtx" << QList<int>{Qt::Key_Z} << "\x1a" << ctrl << "600";
    QTest::newRow("ctrl+x dropped") << "edtx" << QList<int>{Qt::Key_X} << "\x18" << ctrl << "600";
    QTest::newRow("ctrl+c dropped") << "edtx" << QList<int>{Qt::Key_C} << "\x03" << ctrl << "600";
    QTest::newRow("ideograph dropped")
        << "edtx" << QList<int>{Qt::Key_unknown} << "六" << none << "600";
}

void TestMainWindow::digitFilter()
{
    QFETCH(QString, edit);
    QFETCH(QList<int>, keys);
    QFETCH(QString, texts);
    QFETCH(int, modifiers);
    QFETCH(QString, expected);

    openWindow();
    loadPicture(makePicture({"#"}));
    QGuiApplication::clipboard()->setText(QStringLiteral("12"));
    auto *box = control<QLineEdit>(edit.toLatin1().constData());
    box->setFocus();
    box->end(false);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QString text = texts[i] == QLatin1Char('~') ? QString() : QString(texts[i]);
        // Control keys only on the first key of a row, as a user would press Ctrl+A then 1.
        const auto held = i == 0 ? Qt::KeyboardModifiers(modifiers) : Qt::NoModifier;
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key(keys[i]), text, held);
    }
    QCOMPARE(box->text(), expected);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("12"));
}

void TestMainWindow::digitsOnlyByEveryRoute_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    for (const QString &route : enteringRoutes) {
        const QByteArray name = route.toLatin1();
        QTest::addRow("%s: digits", name.constData()) << "edtmil" << route << "34"
                                                      << "234";
        // Refused whole: keeping "123" would make a number the user never wrote.
        QTest::addRow("%s: mixed", name.constData()) << "edtmil" << route << "12ab3"
                                                     << "2";
        // The width is written into every record: this would forge records.
        QTest::addRow("%s: records", name.constData())
            << "edtmil" << route << "2 1 1\r\nFT\r\n0 0 9 9"
            << "2";
        QTest::addRow("%s: other digits", name.constData())
            << "edtmil" << route << QStringLiteral("\u0663\uFF13") << "2"; // Arabic, full-width 3
    }
    QTest::newRow("x resolution") << "edtx"
                                  << "context menu paste"
                                  << "1a"
                                  << "600";
    QTest::newRow("y resolution") << "edty"
                                  << "drag and drop"
                                  << "-1"
                                  << "600";
}

void TestMainWindow::digitsOnlyByEveryRoute()
{
    QFETCH(QString, edit);
    QFETCH(QString, route);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    openWindow();
    loadPicture(makePicture({"#"}));
    auto *box = control<QLineEdit>(edit.toLatin1().constData());
    box->setFocus();
    box->end(false);
    enterText(box, route, text);
    QCOMPARE(box->text(), expected);
}

void TestMainWindow::refusedDragStaysAtItsSource()
{
    // A drop the box took and then undid would still delete a moved text at its source.
    openWindow();
    loadPicture(makePicture({"#"}));
    auto *box = control<QLineEdit>("edtmil");
    const auto takes = [box](const QString &text) {
        QMimeData dragged;
        dragged.setText(text);
        QDragEnterEvent enter(QPoint(2, 2), Qt::MoveAction, &dragged, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(box, &enter);
        return enter.isAccepted();
    };
    QVERIFY(takes(QStringLiteral("42")));
    QVERIFY(!takes(QStringLiteral("4 2")));
}

void TestMainWindow::storedTextOnlyLosesCharacters()
{
    // The settings file may hold anything; the box shows it, and editing it adds digits only.
    openWindow("[CONFIG]\nMIL=2a\n");
    loadPicture(makePicture({"#"}));
    auto *width = control<QLineEdit>("edtmil");
    QCOMPARE(width->text(), QStringLiteral("2a"));
    width->setFocus();
    width->end(false);
    for (const QString &route : enteringRoutes) {
        enterText(width, route, QStringLiteral("a"));
        QCOMPARE(width->text(), QStringLiteral("2a"));
    }

    QTest::keyClick(width, Qt::Key_5);
    QCOMPARE(width->text(), QStringLiteral("2a5"));
    width->setCursorPosition(1);
    QTest::keyClick(width, Qt::Key_Delete);
    QCOMPARE(width->text(), QStringLiteral("25"));
    enterText(width, QStringLiteral("ctrl+v"), QStringLiteral("b"));
    QCOMPARE(width->text(), QStringLiteral("25"));

    // Undo brings the stored character back, but never a second one.
    width->undo();
    QCOMPARE(width->text(), QStringLiteral("2a5"));
    enterText(width, QStringLiteral("ctrl+v"), QStringLiteral("a"));
    QCOMPARE(width->text(), QStringLiteral("2a5"));
}

void TestMainWindow::pickingColours()
{
    openWindow();
    loadPicture(makePicture({".r#b#", "....."}));
    QCOMPARE(m_window->swatchColour(), TraceColour(0xFFFFFF));

    QTest::mouseMove(image(), pointOf(QPoint(1, 0)));
    QCOMPARE(m_window->swatchColour(), TraceColour(255)); // red
    QTest::mouseClick(image(), Qt::LeftButton, Qt::NoModifier, pointOf(QPoint(1, 0)));
    QTest::mouseClick(image(), Qt::RightButton, Qt::ControlModifier, pointOf(QPoint(1, 0)));
    QVERIFY2(colourTexts().isEmpty(), "only Ctrl + left click adds a colour");

    ctrlClickPicture(QPoint(1, 0));
    ctrlClickPicture(QPoint(1, 0));
    ctrlClickPicture(QPoint(2, 0));
    ctrlClickPicture(QPoint(4, 0)); // black again
    QTest::mouseClick(image(), Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier,
                      pointOf(QPoint(3, 0)));
    QCOMPARE(colourTexts(), (QStringList{"255", "0"}));

    // A press without a move before it still takes the pixel under the pointer.
    QTest::mouseClick(image(), Qt::LeftButton, Qt::ControlModifier, pointOf(QPoint(1, 1)));
    QCOMPARE(colourTexts().last(), QStringLiteral("16777215"));
}

namespace {

// A masked board: lighter mask over two tracks whose edges are blurred, a tin pad, a speck of
// track colour on the bare mask and a pinhole of mask in a track, with some grain. Read pixel by
// pixel, the speck is copper and the pinhole is not; read with their neighbours, the other way.
QImage maskedBoard()
{
    const QColor mask(30, 80, 40), track(60, 130, 50), tin(200, 200, 195);
    QImage picture(40, 24, QImage::Format_BGR888);
    QRandomGenerator random(3);
    const auto mixed = [](const QColor &from, const QColor &to, double share) {
        const auto channel = [share](int a, int b) {
            return int(std::lround(a + share * (b - a)));
        };
        return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                      channel(from.blue(), to.blue()));
    };
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            double share = 0;
            for (const int top : {4, 14}) {
                if (y == top || y == top + 5)
                    share = 0.4;
                else if (y > top && y < top + 5)
                    share = 1;
            }
            QColor colour = mixed(mask, track, share);
            if (x >= 30 && x < 36 && y >= 3 && y < 11)
                colour = tin;
            const int grain = int(random.bounded(5)) - 2;
            picture.setPixelColor(x, y, colour.lighter(100 + grain));
        }
    picture.setPixelColor(8, 11, track); // a speck
    picture.setPixelColor(20, 16, mask); // a pinhole
    return picture;
}

} // namespace

// Ctrl + Shift + click picks colours that are not copper into a list of their own: the overlay,
// the objects and the conversion read every pixel against them as the converter does, and the
// list is kept in the settings file.
void TestMainWindow::backgroundPicks()
{
    openWindow("[CONFIG]\nXRES=1000\nYRES=1000\nMIL=8\nLAYER=0\n");
    const QImage picture = maskedBoard();
    loadPicture(picture);
    QListView *backgroundList = control<QListView>("lstBackground");
    QAbstractItemModel *background = backgroundList->model();
    const auto backgroundTexts = [&background] {
        QStringList texts;
        for (int row = 0; row < background->rowCount(); ++row)
            texts.append(background->index(row, 0).data().toString());
        return texts;
    };
    const auto ctrlShiftClick = [&](QPoint pixel) {
        const QPoint point = pointOf(pixel);
        QTest::mouseMove(image(), point);
        QTest::mouseClick(image(), Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, point);
    };
    ctrlClickPicture(QPoint(10, 16)); // a track
    ctrlClickPicture(QPoint(32, 6));  // the pad
    ctrlShiftClick(QPoint(2, 1));     // the mask
    ctrlShiftClick(QPoint(2, 1));     // once in the list
    const TraceColour maskColour = colourAt(picture, 2, 1);
    const QList<TraceColour> picked{maskColour};
    QCOMPARE(backgroundTexts(), QStringList{QString::number(maskColour)});
    QCOMPARE(colourTexts().size(), 2);

    const QList<PickedColour> copper{{colourAt(picture, 10, 16), 0}, {colourAt(picture, 32, 6), 0}};
    const ColourMatcher matcher(copper, picked);
    RowMatcher rows(picture, matcher);
    std::vector<bool> expected;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            expected.push_back(rows.labelsOf(y)[x] != 0);
    QVERIFY(!expected[std::size_t(11 * picture.width() + 8)]);
    QVERIFY(expected[std::size_t(16 * picture.width() + 20)]);
    QVERIFY(matcher.label(colourAt(picture, 8, 11)) != 0);

    // The overlay tints what the conversion takes, and nothing for the background.
    control<QToolButton>("btnCopper")->click();
    const auto checkTint = [&](const std::vector<bool> &copperShown) {
        QTRY_VERIFY(image()->isSettled());
        const QImage shown = grabView();
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QPoint centre(qFloor((x + 0.5) * image()->zoom()),
                                    qFloor((y + 0.5) * image()->zoom()));
                QVERIFY2((shown.pixelColor(centre) != picture.pixelColor(x, y)) ==
                             copperShown[std::size_t(y * picture.width() + x)],
                         qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            }
    };
    checkTint(expected);

    // The window's conversion writes what the converter writes for the same picks.
    m_saveName = path(QStringLiteral("window.pcb"));
    control<QToolButton>("ToolButton2")->click();
    QTRY_VERIFY(!m_window->runInProgress());
    QCOMPARE(m_shown.size(), 1);
    const QString converted = path(QStringLiteral("converter.pcb"));
    QCOMPARE(
        convertWithCli({"-q", "-x", "1000", "-y", "1000", "-w", "8", "-l", "1", "--pick", "10,16",
                        "--pick", "32,6", "--background", "2,1", path("picture.bmp"), converted}),
        QByteArray());
    QCOMPARE(readFile(m_saveName), readFile(converted));

    // Kept in the settings file, and back in the next window.
    m_window.reset();
    QVERIFY(readFile(path("set.ini")).contains("BACKGROUND=" + QByteArray::number(maskColour)));
    openWindow();
    QCOMPARE(control<QListView>("lstBackground")->model()->rowCount(), 1);
    loadPicture(picture);
    backgroundList = control<QListView>("lstBackground");
    background = backgroundList->model();
    QCOMPARE(backgroundTexts(), QStringList{QString::number(maskColour)});

    // Ctrl + right click takes the selected background colour out: without background colours,
    // a pixel is copper only in a picked colour.
    ctrlClickPicture(QPoint(10, 16));
    ctrlClickPicture(QPoint(32, 6));
    control<QToolButton>("btnCopper")->click();
    checkTint(expected);
    const QPoint item = backgroundList->visualRect(background->index(0, 0)).center();
    QTest::mouseClick(backgroundList->viewport(), Qt::LeftButton, Qt::NoModifier, item);
    QCOMPARE(m_window->swatchColour(), maskColour);
    QTest::mouseClick(backgroundList->viewport(), Qt::RightButton, Qt::ControlModifier, item);
    QCOMPARE(background->rowCount(), 0);
    const ColourMatcher exact(copper);
    std::vector<bool> exactly;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            exactly.push_back(exact.label(colourAt(picture, x, y)) != 0);
    checkTint(exactly);
    m_window.reset();
    QVERIFY(readFile(path("set.ini")).contains("BACKGROUND=\r\n") ||
            readFile(path("set.ini")).contains("BACKGROUND=\n"));
}

// 去斑 takes specks and pinholes out of the overlay and the conversion alike, and is kept.
void TestMainWindow::despeckleControl()
{
    openWindow("[CONFIG]\nXRES=1000\nYRES=1000\nMIL=8\nLAYER=0\n");
    const QImage picture = makePicture({"##########......", "##.#######...#..", "##########......",
                                        "......#.........", "...............#"});
    loadPicture(picture);
    ctrlClickPicture(QPoint(0, 0));
    control<QToolButton>("btnCopper")->click();
    auto *despeckle = control<QSpinBox>("spnDespeckle");
    QCOMPARE(despeckle->value(), 0);
    const auto checkTint = [&](std::int64_t pixels) {
        const ColourMatcher matcher({{0, 0}});
        RowMatcher rows(picture, matcher, pixels);
        QTRY_VERIFY(image()->isSettled());
        const QImage shown = grabView();
        for (int y = 0; y < picture.height(); ++y) {
            const std::uint32_t *labels = rows.labelsOf(y);
            for (int x = 0; x < picture.width(); ++x) {
                const QPoint centre(qFloor((x + 0.5) * image()->zoom()),
                                    qFloor((y + 0.5) * image()->zoom()));
                QVERIFY2((shown.pixelColor(centre) != picture.pixelColor(x, y)) == (labels[x] != 0),
                         qPrintable(QStringLiteral("pixel %1,%2 at %3").arg(x).arg(y).arg(pixels)));
            }
        }
    };
    checkTint(0);
    despeckle->setValue(1);
    checkTint(1);

    m_saveName = path(QStringLiteral("window.pcb"));
    control<QToolButton>("ToolButton2")->click();
    QTRY_VERIFY(!m_window->runInProgress());
    QCOMPARE(m_shown.size(), 1);
    const QString converted = path(QStringLiteral("converter.pcb"));
    const QStringList settings{"-q", "-x", "1000", "-y", "1000", "-w", "8", "-l", "1", "-c", "0"};
    QCOMPARE(
        convertWithCli(settings + QStringList{"--despeckle", "1", path("picture.bmp"), converted}),
        QByteArray());
    QCOMPARE(readFile(m_saveName), readFile(converted));
    QCOMPARE(convertWithCli(settings + QStringList{path("picture.bmp"), converted}), QByteArray());
    QVERIFY2(readFile(m_saveName) != readFile(converted), "the specks make a difference");

    m_window.reset();
    QVERIFY(readFile(path("set.ini")).contains("DESPECKLE=1"));
    openWindow();
    QCOMPARE(control<QSpinBox>("spnDespeckle")->value(), 1);
}

void TestMainWindow::selectingAndDeletingColours()
{
    openWindow();
    loadPicture(makePicture({".#rb"}));
    for (int x = 1; x <= 3; ++x)
        ctrlClickPicture(QPoint(x, 0));
    QCOMPARE(colourTexts(), (QStringList{"0", "255", "16711680"}));
    QListView *list = colourList();

    QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::ControlModifier, itemCentre(0));
    QCOMPARE(colourTexts().size(), 3); // nothing selected: nothing deleted

    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, itemCentre(1));
    QCOMPARE(m_window->swatchColour(), TraceColour(255));
    QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier, itemCentre(2));
    QCOMPARE(colourTexts().size(), 3);
    QVERIFY2(list->selectionModel()->isRowSelected(1),
             "the right button does not move the selection");

    // Ctrl + left click on the selected item keeps it selected.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, itemCentre(1));
    QVERIFY(list->selectionModel()->isRowSelected(1));

    // The selected item goes, wherever the pointer is.
    QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::ControlModifier, itemCentre(2));
    QCOMPARE(colourTexts(), (QStringList{"0", "16711680"}));
    QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::ControlModifier, itemCentre(0));
    QCOMPARE(colourTexts(), (QStringList{"0", "16711680"}));

    // The swatch shows the list's colour until the pointer moves over the picture again.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, itemCentre(1));
    QCOMPARE(m_window->swatchColour(), TraceColour(16711680));
    QTest::mouseMove(image(), pointOf(QPoint(1, 0)));
    QCOMPARE(m_window->swatchColour(), TraceColour(0));
}

void TestMainWindow::settingsRoundTrip()
{
    openWindow("[OTHER]\r\nKEEP=yes\r\n[CONFIG]\r\nXRES=1200\r\nYRES=300\r\nMIL=8\r\nLAYER=9\r\n"
               "TOL=12.5\r\n");
    QCOMPARE(control<QLineEdit>("edtx")->text(), QStringLiteral("1200"));
    QCOMPARE(control<QLineEdit>("edty")->text(), QStringLiteral("300"));
    QCOMPARE(control<QLineEdit>("edtmil")->text(), QStringLiteral("8"));
    QCOMPARE(control<QComboBox>("cmbbox")->currentIndex(), -1);
    QCOMPARE(control<QDoubleSpinBox>("spnTol")->value(), 12.5);

    control<QLineEdit>("edty")->setText(QStringLiteral("450"));
    control<QDoubleSpinBox>("spnTol")->setValue(7.5); // nothing selected: the next pick's
    m_window->close();
    m_window.reset();
    const QByteArray saved = readFile(path(QStringLiteral("set.ini")));
    QVERIFY2(saved.contains("KEEP=yes"), saved);
    QVERIFY2(saved.contains("YRES=450"), saved);
    QVERIFY2(saved.contains("LAYER=-1"), saved);
    QVERIFY2(saved.contains("TOL=7.5"), saved);

    openWindow();
    QCOMPARE(control<QLineEdit>("edty")->text(), QStringLiteral("450"));
    QCOMPARE(control<QComboBox>("cmbbox")->currentIndex(), -1);
    QCOMPARE(control<QDoubleSpinBox>("spnTol")->value(), 7.5);
    loadPicture(makePicture({".#"}));
    ctrlClickPicture(QPoint(1, 0));
    QCOMPARE(colourTexts(), QStringList{QStringLiteral("0 \u00B17.5")});
    control<QComboBox>("cmbbox")->setCurrentIndex(5);
    m_window.reset();

    openWindow();
    QCOMPARE(control<QComboBox>("cmbbox")->currentText(), QStringLiteral("Bottom  layer"));
    QVERIFY(m_shown.isEmpty());

    // A file from before the tolerance was kept loads as it did, with no tolerance.
    m_window.reset();
    openWindow("[CONFIG]\r\nXRES=300\r\nYRES=200\r\nMIL=3\r\nLAYER=2\r\n");
    QCOMPARE(control<QLineEdit>("edtx")->text(), QStringLiteral("300"));
    QCOMPARE(control<QLineEdit>("edty")->text(), QStringLiteral("200"));
    QCOMPARE(control<QLineEdit>("edtmil")->text(), QStringLiteral("3"));
    QCOMPARE(control<QComboBox>("cmbbox")->currentIndex(), 2);
    QCOMPARE(control<QDoubleSpinBox>("spnTol")->value(), 0.0);
    m_window.reset();
    const QByteArray resaved = readFile(path(QStringLiteral("set.ini")));
    for (const char *line : {"XRES=300\r\n", "YRES=200\r\n", "MIL=3\r\n", "LAYER=2\r\n"})
        QVERIFY2(resaved.contains(line), resaved);
    QVERIFY2(!resaved.contains("BACKGROUND"), resaved);
    QVERIFY(m_shown.isEmpty());
}

void TestMainWindow::enabledStateFollowsLoads()
{
    openWindow();
    const auto enabledState = [this] {
        QList<bool> enabled;
        for (const char *name : {"ToolButton2", "Panel2", "ScrollBox1", "btnFit", "btnActual",
                                 "btnZoomIn", "btnZoomOut", "btnCopper", "btnObjects"})
            enabled.append(control<QWidget>(name)->isEnabled());
        return enabled;
    };
    const QList<bool> disabled(9, false);
    const QList<bool> enabled(9, true);
    QCOMPARE(enabledState(), disabled);
    QVERIFY(control<QToolButton>("ToolButton1")->isEnabled());
    QVERIFY(control<QToolButton>("ToolButton4")->isEnabled());

    const QString broken = path(QStringLiteral("broken.png"));
    writeFile(broken, QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(100, 'x'));
    m_openName = broken;
    control<QToolButton>("ToolButton1")->click();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown[0].icon, QMessageBox::Critical);
    QCOMPARE(m_shown[0].caption, QStringLiteral("OSTREL FOR WIN"));
    QCOMPARE(m_shown[0].text, QStringLiteral("PNG image is not valid"));
    QCOMPARE(enabledState(), disabled);
    QVERIFY(m_window->picture().isNull());

    m_openName.clear(); // a cancelled dialog changes nothing
    control<QToolButton>("ToolButton1")->click();
    QCOMPARE(enabledState(), disabled);

    const QImage picture = makePicture({"#r.", "..b"});
    loadPicture(picture);
    QCOMPARE(enabledState(), enabled);

    m_openName = broken;
    control<QToolButton>("ToolButton1")->click();
    QCOMPARE(m_shown.size(), 2);
    QCOMPARE(enabledState(), enabled);
    QCOMPARE(m_window->picture(), picture);
}

void TestMainWindow::openDialogOffersLoadableKinds()
{
    openWindow();
    control<QToolButton>("ToolButton1")->click(); // cancelled
    QCOMPARE(m_openFilters.size(), 1);
    const QStringList entries = m_openFilters[0].split(QStringLiteral(";;"));
    const auto patterns = [](const QString &entry) {
        return entry.section(QLatin1Char('('), 1).chopped(1).split(QLatin1Char(' '));
    };
    QStringList names;
    QStringList eachKind;
    for (const QString &entry : entries) {
        names.append(entry.section(QStringLiteral(" ("), 0, 0));
        if (entry != entries.first())
            eachKind += patterns(entry);
    }
    QCOMPARE(names, (QStringList{"All", "Bitmaps", "TIFF Images", "Portable Network Graphics",
                                 "JPEG Images"}));
    QStringList all = patterns(entries.first());
    QCOMPARE(all, eachKind);
    all.sort();
    QCOMPARE(all, (QStringList{"*.bmp", "*.jpeg", "*.jpg", "*.png", "*.tif", "*.tiff"}));

    // A file of every name the dialog offers loads, its kind taken from its name when saved.
    const QImage picture = makePicture({"#r.", "..b"});
    for (const QString &pattern : all) {
        const QString fileName = path(QStringLiteral("picture") + pattern.mid(1));
        QVERIFY2(picture.save(fileName), qPrintable(fileName));
        openPicture(fileName);
        QCOMPARE(m_window->picture().size(), picture.size());
    }
}

void TestMainWindow::fileResolutionShownWhenDifferent_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("dotsPerMetreX"); // 0: the file states none
    QTest::addColumn<int>("dotsPerMetreY");
    QTest::addColumn<QString>("shown"); // empty: hidden

    const QByteArray at600("[CONFIG]\nXRES=600\nYRES=600\n");
    QTest::newRow("file 300 dpi, boxes 600") << at600 << 11811 << 11811 << "文件：300 x 300 dpi";
    QTest::newRow("file 600 dpi, boxes 600") << at600 << 23622 << 23622 << "";
    QTest::newRow("only Y differs") << at600 << 23622 << 11811 << "文件：600 x 300 dpi";
    QTest::newRow("file states none") << at600 << 0 << 0 << "";
    QTest::newRow("boxes hold no number")
        << QByteArray("[CONFIG]\nXRES=abc\nYRES=600\n") << 23622 << 23622 << "文件：600 x 600 dpi";
}

void TestMainWindow::fileResolutionShownWhenDifferent()
{
    QFETCH(QByteArray, settings);
    QFETCH(int, dotsPerMetreX);
    QFETCH(int, dotsPerMetreY);
    QFETCH(QString, shown);

    openWindow(settings);
    BitmapFile file;
    file.xPixelsPerMetre = dotsPerMetreX;
    file.yPixelsPerMetre = dotsPerMetreY;
    file.pixels = QByteArray(4, '\0');
    file.save(path(QStringLiteral("scan.bmp")));
    openPicture(path(QStringLiteral("scan.bmp")));
    QCOMPARE(fileResolution()->isHidden(), shown.isEmpty());
    if (!shown.isEmpty())
        QCOMPARE(fileResolution()->text(), shown);
    QCOMPARE(control<QLineEdit>("edtx")->text(), settings.contains("abc") ? "abc" : "600");
}

void TestMainWindow::fileResolutionFollowsEditsAndLoads()
{
    openWindow("[CONFIG]\nXRES=600\nYRES=600\n");
    auto *x = control<QLineEdit>("edtx");
    auto *y = control<QLineEdit>("edty");
    QVERIFY(fileResolution()->isHidden());
    // In the box's frame, below the resolution boxes and clear of them.
    const QRect label = fileResolution()->geometry();
    QVERIFY(QRect(QPoint(0, 0), control<QGroupBox>("GroupBox1")->size()).contains(label));
    QVERIFY(!label.intersects(x->geometry()) && !label.intersects(y->geometry()));

    QImage scan = makePicture({"#.", ".#"});
    scan.setDotsPerMeterX(11811);
    scan.setDotsPerMeterY(11811);
    const QString png = path(QStringLiteral("scan.png"));
    QVERIFY(scan.save(png));
    openPicture(png);
    QVERIFY(!fileResolution()->isHidden());

    x->setText(QStringLiteral("300"));
    QVERIFY2(!fileResolution()->isHidden(), "Y still differs");
    y->setText(QStringLiteral("300"));
    QVERIFY(fileResolution()->isHidden());
    y->setText(QStringLiteral("1200"));
    QVERIFY(!fileResolution()->isHidden());

    // A failed load keeps the picture and what is known of its file.
    m_openName = path(QStringLiteral("missing.png"));
    control<QToolButton>("ToolButton1")->click();
    QCOMPARE(m_shown.size(), 1);
    QVERIFY(!fileResolution()->isHidden());

    BitmapFile none;
    none.xPixelsPerMetre = 0;
    none.yPixelsPerMetre = 0;
    none.pixels = QByteArray(4, '\0');
    none.save(path(QStringLiteral("none.bmp")));
    openPicture(path(QStringLiteral("none.bmp")));
    QVERIFY(fileResolution()->isHidden());
    QCOMPARE(x->text(), QStringLiteral("300"));
    QCOMPARE(y->text(), QStringLiteral("1200"));
}

void TestMainWindow::mirrorTwiceRestores()
{
    openWindow();
    const QImage picture = makePicture({"#r..", "...b", ".#.."});
    loadPicture(picture);
    control<QToolButton>("btnActual")->click();
    const auto shown = [this] {
        return image()->grab().toImage().convertToFormat(QImage::Format_BGR888);
    };
    QCOMPARE(shown(), picture);

    control<QToolButton>("SpeedButton1")->click();
    QCOMPARE(m_window->picture(), picture.mirrored(true, false));
    QCOMPARE(shown(), picture.mirrored(true, false));
    control<QToolButton>("SpeedButton1")->click();
    QCOMPARE(shown(), picture);

    control<QToolButton>("SpeedButton2")->click();
    QCOMPARE(m_window->picture(), picture.mirrored(false, true));
    QCOMPARE(shown(), picture.mirrored(false, true));
    control<QToolButton>("SpeedButton2")->click();
    QCOMPARE(m_window->picture(), picture);
}

void TestMainWindow::convertRefusesWithoutDialog()
{
    openWindow();
    loadPicture(makePicture({".#"}));
    m_saveName = path(QStringLiteral("out.PCB"));
    auto *convert = control<QToolButton>("ToolButton2");

    convert->click();
    QVERIFY2(m_saveDialogs.isEmpty() && m_shown.isEmpty(), "an empty colour list does nothing");

    ctrlClickPicture(QPoint(1, 0));
    control<QLineEdit>("edty")->clear();
    convert->click();
    QVERIFY2(m_saveDialogs.isEmpty(), "a bad resolution is refused before the dialog");
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown[0].caption, QStringLiteral("OSTREL FOR WIN"));
    QVERIFY(!QFile::exists(m_saveName));

    control<QLineEdit>("edty")->setText(QStringLiteral("600"));
    m_saveName.clear(); // cancelled
    convert->click();
    QCOMPARE(m_saveDialogs.size(), 1);
    QVERIFY(!m_window->runInProgress());
    QCOMPARE(m_shown.size(), 1);
}

void TestMainWindow::wholeConversion_data()
{
    QTest::addColumn<bool>("asc");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QByteArray>("records");

    // 1000 dpi: one pixel is one mil; y counts up from the bottom row.
    QTest::newRow("PCB, stored layer 9 writes layer 0")
        << false << QByteArray("[CONFIG]\nXRES=1000\nYRES=1000\nMIL=8\nLAYER=9\n")
        << "PCB (*.PCB)|.PCB"
        << QByteArray("FT\r\n2 2 4 2 8 0 1\r\n"
                      "FT\r\n0 1 1 1 8 0 1\r\n"
                      "FT\r\n4 0 4 0 8 0 1\r\n");
    QTest::newRow("ASC, stored layer 5 writes layer 6")
        << true << QByteArray("[CONFIG]\nXRES=1000\nYRES=1000\nMIL=12\nLAYER=5\n")
        << "ASC (*.ASC)|.ASC"
        << QByteArray("JTPOLY00000001          LINES    2    2   1\r\nOPEN   2   12  6\r\n"
                      "0      0\r\n2     0\r\n"
                      "JTPOLY00000002          LINES    0    1   1\r\nOPEN   2   12  6\r\n"
                      "0      0\r\n1     0\r\n"
                      "JTPOLY00000003          LINES    4    0   1\r\nOPEN   2   12  6\r\n"
                      "0      0\r\n0     0\r\n");
}

void TestMainWindow::wholeConversion()
{
    QFETCH(bool, asc);
    QFETCH(QByteArray, settings);
    QFETCH(QString, dialog);
    QFETCH(QByteArray, records);

    openWindow(settings);
    loadPicture(makePicture({"..##.", "#....", "....#"}));
    ctrlClickPicture(QPoint(0, 1));
    if (asc)
        control<QRadioButton>("RadioButton2")->click();
    m_saveName = path(QStringLiteral("board.out"));
    writeFile(m_saveName, "an older file of that name is replaced");

    control<QToolButton>("ToolButton2")->click();
    QCOMPARE(m_saveDialogs, QStringList{dialog});
    QVERIFY(m_window->runInProgress());
    QTRY_VERIFY(!m_window->runInProgress());

    QCOMPARE(readFile(m_saveName),
             (asc ? ascHeader : pcbHeader) + records + (asc ? ascTrailer : pcbTrailer));
    auto *progress = control<QProgressBar>("prgbr");
    QCOMPARE(progress->maximum(), 3);
    QCOMPARE(progress->value(), 3);
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown[0].icon, QMessageBox::Information);
    QCOMPARE(m_shown[0].caption, QStringLiteral("提示"));
    QCOMPARE(m_shown[0].text, QStringLiteral("转换完成！"));
}

void TestMainWindow::closingDuringRun()
{
    const QByteArray settings("[CONFIG]\r\nXRES=600\r\nYRES=600\r\nMIL=2\r\nLAYER=0\r\n");
    openWindow(settings);
    // Stripes two pixels wide give each colour a thousand tracks per row.
    QImage picture(4000, 4000, QImage::Format_BGR888);
    for (int y = 0; y < picture.height(); ++y) {
        uchar *row = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x)
            std::fill_n(row + 3 * x, 3, uchar((x / 2) % 2 ? 0xFF : 0x00));
    }
    loadPicture(picture);
    ctrlClickPicture(QPoint(1, 0));
    ctrlClickPicture(QPoint(2, 0));
    QCOMPARE(colourTexts(), (QStringList{"0", "16777215"}));
    control<QLineEdit>("edtx")->setText(QStringLiteral("1200")); // would change the file if saved
    m_saveName = path(QStringLiteral("big.PCB"));

    auto *convert = control<QToolButton>("ToolButton2");
    convert->click();
    QVERIFY(m_window->runInProgress());
    QCOMPARE(control<QProgressBar>("prgbr")->maximum(), picture.height());
    QTRY_VERIFY(control<QProgressBar>("prgbr")->value() > 0);

    convert->click();
    QCOMPARE(m_saveDialogs.size(), 1); // a second run is refused while one is going

    if (!m_window->runInProgress())
        QSKIP("the run ended before the window could be closed during it");
    QElapsedTimer closing;
    closing.start();
    m_window->close();
    m_window.reset();
    qInfo() << "closed during the run in" << closing.elapsed() << "ms";

    QVERIFY2(m_shown.isEmpty(), "an aborted run reports nothing");
    QCOMPARE(readFile(path(QStringLiteral("set.ini"))), settings);
    const QStringList left = QDir(m_dir->path()).entryList(QDir::Files);
    QCOMPARE(left, (QStringList{"picture.bmp", "set.ini"}));
}

void TestMainWindow::changesDuringRunLeaveItAlone()
{
    openWindow("[CONFIG]\nXRES=1000\nYRES=1000\n");
    // 64 colours, each in every row: pixel (x, y) has colour number (x + y) mod 64.
    QImage picture(64, 8, QImage::Format_BGR888);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(x, y, QColor(4 * ((x + y) % 64), 0, 255 - 4 * ((x + y) % 64)));
    loadPicture(picture);
    for (int x = 0; x < 64; ++x)
        ctrlClickPicture(QPoint(x, 1));
    QCOMPARE(colours()->rowCount(), 64);
    auto *convert = control<QToolButton>("ToolButton2");

    m_saveName = path(QStringLiteral("quiet.PCB"));
    convert->click();
    QTRY_VERIFY(!m_window->runInProgress());
    const QList<QByteArray> quiet = sortedRecords(readFile(m_saveName), pcbHeader, pcbTrailer);
    QCOMPARE(quiet.size(), 64 * 8);

    m_saveName = path(QStringLiteral("busy.PCB"));
    convert->click();
    QVERIFY(m_window->runInProgress()); // hand-overs wait for this thread, so it cannot be over
    QCOMPARE(control<QProgressBar>("prgbr")->maximum(), 8);
    control<QToolButton>("SpeedButton1")->click();
    control<QToolButton>("SpeedButton2")->click();
    colours()->removeRows(0, colours()->rowCount());
    control<QRadioButton>("RadioButton2")->click();
    control<QLineEdit>("edtx")->setText(QStringLiteral("600"));
    loadPicture(makePicture({"#r", "b."}));
    QTRY_VERIFY(!m_window->runInProgress());

    QCOMPARE(sortedRecords(readFile(m_saveName), pcbHeader, pcbTrailer), quiet);
    QCOMPARE(m_shown.size(), 2);
    QCOMPARE(m_shown[1].text, QStringLiteral("转换完成！"));
}

void TestMainWindow::failedRunShowsError()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("needs /dev/full");
    openWindow();
    loadPicture(makePicture({".#.#", "#.#."}));
    ctrlClickPicture(QPoint(1, 0));
    m_saveName = QStringLiteral("/dev/full");
    control<QToolButton>("ToolButton2")->click();
    QTRY_VERIFY(!m_window->runInProgress());
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown[0].icon, QMessageBox::Critical);
    QCOMPARE(m_shown[0].caption, QStringLiteral("OSTREL FOR WIN"));

    // The run is over, so the settings are saved at exit again.
    control<QLineEdit>("edtmil")->setText(QStringLiteral("5"));
    m_window.reset();
    QVERIFY(readFile(path(QStringLiteral("set.ini"))).contains("MIL=5"));
}

void TestMainWindow::outputNeverReplacesPicture()
{
    openWindow();
    loadPicture(makePicture({".#.#", "#.#."}));
    ctrlClickPicture(QPoint(1, 0));
    const QByteArray scan = readFile(m_openName);
    const QString link = path(QStringLiteral("link.PCB"));
    QVERIFY(QFile::link(m_openName, link));
    for (const QString &target : {m_openName, link}) {
        m_shown.clear();
        m_saveName = target;
        control<QToolButton>("ToolButton2")->click();
        QTRY_VERIFY(!m_window->runInProgress());
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown[0].icon, QMessageBox::Critical);
        QVERIFY2(m_shown[0].text.contains(QStringLiteral("is the picture")),
                 qPrintable(m_shown[0].text));
        QCOMPARE(readFile(m_openName), scan);
    }
}

void TestMainWindow::saveDialogOffersEveryFormat_data()
{
    QTest::addColumn<bool>("asc");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QByteArray>("begins");
    QTest::addColumn<QByteArray>("holds");
    QTest::addRow("the format button's own")
        << false << QString() << QByteArray("PCB FILE 4") << QByteArray("FT\r\n");
    QTest::addRow("merged PCB") << false << "PCB 合并矩形 (*.PCB)" << QByteArray("PCB FILE 4")
                                << QByteArray("FF\r\n");
    QTest::addRow("Gerber polygons") << true << "Gerber (*.gbr *.gtl *.gbl)"
                                     << QByteArray("%TF.GenerationSoftware") << QByteArray("G36*");
    QTest::addRow("KiCad polygons")
        << true << "KiCad (*.kicad_pcb)" << QByteArray("(kicad_pcb") << QByteArray("(gr_poly");
}

void TestMainWindow::saveDialogOffersEveryFormat()
{
    QFETCH(bool, asc);
    QFETCH(QString, filter);
    QFETCH(QByteArray, begins);
    QFETCH(QByteArray, holds);
    openWindow();
    loadPicture(makePicture({"##..#", "##...", "....#"}));
    ctrlClickPicture(QPoint(1, 1));
    if (asc)
        control<QRadioButton>("RadioButton2")->click();
    m_saveFilter = filter;
    m_saveName = path(QStringLiteral("chosen.out"));
    control<QToolButton>("ToolButton2")->click();
    QTRY_VERIFY(!m_window->runInProgress());
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown[0].text, QStringLiteral("转换完成！"));
    const QByteArray file = readFile(m_saveName);
    QVERIFY2(file.startsWith(begins) && file.contains(holds), file.left(200).constData());

    // The selected button's format comes first, its own kind of shape before the others; every
    // format is there.
    const QString first = asc ? QStringLiteral("ASC") : QStringLiteral("PCB");
    QCOMPARE(m_saveFilters.value(0), QStringLiteral("%1 (*.%1)").arg(first));
    QCOMPARE(m_saveFilters.value(1), QStringLiteral("%1 合并矩形 (*.%1)").arg(first));
    for (const char *each :
         {"PCB (*.PCB)", "ASC (*.ASC)", "Gerber (*.gbr *.gtl *.gbl)", "KiCad (*.kicad_pcb)"})
        QVERIFY2(m_saveFilters.contains(each), qPrintable(m_saveFilters.join(", ")));
}

// A staircase becomes one slanted edge in the smooth choices, polygons and objects alike.
void TestMainWindow::saveDialogOffersSmoothOutlines()
{
    openWindow();
    loadPicture(makePicture({"#.......", "###.....", "#####...", "#######.", "########"}));
    ctrlClickPicture(QPoint(0, 0));
    const auto corners = [this](const QString &filter) {
        m_shown.clear();
        m_saveFilter = filter;
        m_saveName = path(QStringLiteral("smooth.kicad_pcb"));
        control<QToolButton>("ToolButton2")->click();
        if (!QTest::qWaitFor([this] { return !m_window->runInProgress(); }, 10000))
            return qsizetype(-1);
        return m_shown.size() == 1 && m_shown[0].text == QStringLiteral("转换完成！")
                   ? readFile(m_saveName).count("(xy ")
                   : qsizetype(-1);
    };
    QCOMPARE(corners(QStringLiteral("KiCad (*.kicad_pcb)")), 12);
    QCOMPARE(corners(QStringLiteral("KiCad 平滑多边形 (*.kicad_pcb)")), 4);
    QVERIFY2(
        m_saveFilters.contains(QStringLiteral("Gerber 识别对象 平滑多边形 (*.gbr *.gtl *.gbl)")),
        qPrintable(m_saveFilters.join(", ")));
    QVERIFY(!m_saveFilters.contains(QStringLiteral("PCB 平滑多边形 (*.PCB)")));
}

void TestMainWindow::unwritableSettingsFile()
{
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("set.ini")));
    openWindow();
    QCOMPARE(control<QLineEdit>("edtx")->text(), QStringLiteral("600"));
    m_window.reset();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown[0].icon, QMessageBox::Critical);
    QCOMPARE(m_shown[0].caption, QStringLiteral("OSTREL FOR WIN"));
    QVERIFY2(m_shown[0].text.startsWith(QStringLiteral("Unable to write to ")),
             qPrintable(m_shown[0].text));

    openWindow(); // a later start works as well
    QCOMPARE(control<QLineEdit>("edtx")->text(), QStringLiteral("600"));
}

void TestMainWindow::settingsNotSavedAtExit_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("width");   // typed into the box, if any
    QTest::addColumn<QString>("message"); // %1: the settings file
    QTest::addColumn<QByteArray>("kept"); // what the file must still hold

    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray wide = utf16.encode(QStringLiteral("[CONFIG]\r\nMIL=8\r\n[OTHER]\r\nA=1\r\n"));
    QTest::newRow("UTF-16 file")
        << wide << QString()
        << QStringLiteral("Settings not saved: %1 cannot be read as a settings file (it is UTF-16 "
                          "text); it was left as it is. Save it as ANSI or UTF-8 text.")
        << wide;
    QTest::newRow("width too long")
        << QByteArray("[CONFIG]\nMIL=8\n") << QString(600, QLatin1Char('9'))
        << QStringLiteral("Unable to write MIL to %1: the value is too long (600 characters)")
        << QByteArray("MIL=8\n");
}

void TestMainWindow::settingsNotSavedAtExit()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, width);
    QFETCH(QString, message);
    QFETCH(QByteArray, kept);

    openWindow(settings);
    QVERIFY2(m_shown.isEmpty(), "nothing is said at start");
    if (!width.isEmpty()) {
        loadPicture(makePicture({"#"}));
        auto *box = control<QLineEdit>("edtmil");
        box->setFocus();
        box->selectAll();
        for (const QChar digit : width)
            QTest::keyClick(box, digit.toLatin1());
    }
    m_window.reset();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown[0].icon, QMessageBox::Critical);
    QCOMPARE(m_shown[0].caption, QStringLiteral("OSTREL FOR WIN"));
    QCOMPARE(m_shown[0].text, message.arg(path(QStringLiteral("set.ini"))));
    const QByteArray saved = readFile(path(QStringLiteral("set.ini")));
    QVERIFY2(saved.contains(kept), saved);
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
