#include "BitmapFiles.h"
#include "ColourListModel.h"
#include "MainWindow.h"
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

namespace {

const QByteArray pcbHeader = "PCB FILE 4\r\n";
const QByteArray pcbTrailer = "1\r\nENDPCB\r\n";
const QByteArray ascHeader = "!PADS-POWERPCB-V2.1-MILS! DESIGN DATABASE ASCII FILE 1.0\r\n"
                             "*LINES*      LINES ITEMS\r\n"
                             "*REMARK*  NAME  TYPE  XLOC YLOC PIECES TEXT\r\n"
                             "*REMARK*  PIECETYPE  CORNERS WIDTH LEVEL PINNUM\r\n"
                             "*REMARK*  XLOC YLOC BEGINANGLE DELTAANGLE\r\n"
                             "*REMARK*  XLOC YLOC ORI  LEVEL  HEIGHT WIDTH  MIRRORED\r\n";
const QByteArray ascTrailer = "*END*     OF ASCII OUTPUT FILE\r\n";

// One character per pixel: '#' black, '.' white, 'r' red, 'b' blue.
QImage makePicture(const QStringList &rows)
{
    QImage picture(int(rows.first().size()), int(rows.size()), QImage::Format_BGR888);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            switch (rows[y][x].toLatin1()) {
            case '#':
                picture.setPixelColor(x, y, Qt::black);
                break;
            case 'r':
                picture.setPixelColor(x, y, Qt::red);
                break;
            case 'b':
                picture.setPixelColor(x, y, Qt::blue);
                break;
            default:
                picture.setPixelColor(x, y, Qt::white);
                break;
            }
        }
    }
    return picture;
}

// The records of a track file in sorted order: workers of different colours interleave freely.
QList<QByteArray> sortedRecords(const QByteArray &file, const QByteArray &header,
                                const QByteArray &trailer)
{
    if (!file.startsWith(header) || !file.endsWith(trailer))
        return {QByteArrayLiteral("header or trailer missing")};
    const QByteArray body = file.mid(header.size(), file.size() - header.size() - trailer.size());
    QList<QByteArray> records = body.split('F'); // every PCB record begins "FT"
    records.removeFirst();
    std::sort(records.begin(), records.end());
    return records;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the converter to its end: the file it writes is what the window must write for the same
// input. Returns its standard error on a failure, an empty text on success.
QByteArray convertWithCli(const QStringList &arguments)
{
    QProcess converter;
    converter.start(QStringLiteral(OSTREL_CONVERT), arguments);
    if (!converter.waitForFinished(120000))
        return QByteArrayLiteral("the converter did not end");
    if (converter.exitStatus() != QProcess::NormalExit || converter.exitCode() != 0)
        return "exit " + QByteArray::number(converter.exitCode()) + ": " +
               converter.readAllStandardError();
    return {};
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Puts text into a box by a way other than typing it, as a user could.
void enterText(QLineEdit *box, const QString &route, const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    const QPointF end(box->width() - 2, box->height() / 2);
    QMimeData dragged;
    dragged.setText(text);
    if (route == QLatin1String("context menu paste")) {
        const std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
        const QList<QAction *> actions = menu->actions();
        const auto paste = std::find_if(actions.cbegin(), actions.cend(), [](QAction *action) {
            return action->text().startsWith(QLatin1String("&Paste"));
        });
        QVERIFY(paste != actions.cend() && (*paste)->isEnabled());
        (*paste)->trigger();
    } else if (route == QLatin1String("ctrl+v")) {
        // Some keyboards and systems attach no control character to the key.
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_V, QString(), Qt::ControlModifier);
    } else if (route == QLatin1String("shift+insert")) {
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_Insert, QString(), Qt::ShiftModifier);
    } else if (route == QLatin1String("drag and drop")) {
        // Qt delivers a drop only to the widget that took the drag when it entered.
        QDragEnterEvent enter(end.toPoint(), Qt::MoveAction, &dragged, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(box, &enter);
        if (enter.isAccepted()) {
            QDropEvent drop(end, Qt::MoveAction, &dragged, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(box, &drop);
        }
    } else if (route == QLatin1String("input method")) {
        QInputMethodEvent composed;
        composed.setCommitString(text);
        QCoreApplication::sendEvent(box, &composed);
    } else {
        QFAIL("unknown route");
    }
}

const QStringList enteringRoutes = {"context menu paste", "ctrl+v", "shift+insert", "drag and drop",
                                    "input method"};

// Every pixel's colour tells where it is (up to 4096 x 4096): the low bytes of x and y in red
// and green, their high four bits in blue.
QImage coordinatePicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_BGR888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixelColor(x, y, QColor(x % 256, y % 256, x / 256 + 16 * (y / 256)));
    return picture;
}

QPoint pixelOfColour(TraceColour colour)
{
    return {redOf(colour) + 256 * (blueOf(colour) % 16),
            greenOf(colour) + 256 * (blueOf(colour) / 16)};
}

// Moves the pointer there, by way of a neighbour: a move to where it is sends no event.
void hover(QWidget *widget, QPoint point)
{
    QTest::mouseMove(widget, point + QPoint(1, 1));
    QTest::mouseMove(widget, point);
}

TraceColour colourOf(const QColor &colour)
{
    return traceColourFromRgb(colour.red(), colour.green(), colour.blue());
}

// The copper in one colour on white.
QImage pictureOf(const CopperRows &copper, const QColor &colour)
{
    QImage picture(copper.width(), copper.height(), QImage::Format_BGR888);
    picture.fill(Qt::white);
    for (int r = 0; r < copper.height(); ++r)
        for (const PixelRun &run : copper.row(r))
            for (int c = run.first; c < run.end; ++c)
                picture.setPixelColor(c, r, colour);
    return picture;
}

double colourDistance(const QColor &one, QRgb other)
{
    return std::hypot(one.red() - qRed(other), one.green() - qGreen(other),
                      one.blue() - qBlue(other));
}

struct Shown
{
    QMessageBox::Icon icon;
    QString caption;
    QString text;
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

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
    void twoSidedConversion();
    void twoSidedViews();
    void netUnderPointerLit();
    void closingDuringTwoSidedRun();
    void changesDuringRunLeaveItAlone();
    void failedRunShowsError();
    void outputNeverReplacesPicture();
    void saveDialogOffersEveryFormat_data();
    void saveDialogOffersEveryFormat();
    void saveDialogOffersSmoothOutlines();
    void unwritableSettingsFile();
    void settingsNotSavedAtExit_data();
    void settingsNotSavedAtExit();
    void pixelUnderPointerAtEveryZoom();
    void fitAndActualSize();
    void zoomedOutThinLinesStayWhole();
    void overlayShowsWhatTheRuleMatches();
    void toleranceControlChangesSelectedItemOnly();
    void objectsFoundAndDrawn();
    void objectsFollowEveryChange();

private:
    void openWindow(const QByteArray &settings = {});
    void loadPicture(const QImage &picture);
    void openPicture(const QString &fileName);
    QLabel *fileResolution() const { return control<QLabel>("lblres"); }
    QString path(const QString &name) const { return m_dir->filePath(name); }
    template <class T> T *control(const char *name) const
    {
        T *found = m_window->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    PictureView *image() const { return control<PictureView>("Image1"); }
    QListView *colourList() const { return control<QListView>("lstCl"); }
    QAbstractItemModel *colours() const { return colourList()->model(); }
    QPoint itemCentre(int row) const
    {
        return colourList()->visualRect(colours()->index(row, 0)).center();
    }
    QStringList colourTexts() const;
    QPoint pointOf(QPoint pixel);
    void pressKeys(int key);
    void checkPixelsUnderPointer(const char *when);
    QImage grabView();
    QScrollArea *scrollArea() const { return control<QScrollArea>("ScrollBox1"); }
    void ctrlClickPicture(QPoint pixel);
    // The net board's two sides in the window, the bottom scanned at `bottomDpi` (its file says
    // so) and laid under the top by `truth`; the top's copper picked on a track. The top shows.
    NetArtwork openTwoSides(const SideTransform &truth, QSize scanSize, double bottomDpi = 600);
    void waitForAlignment();
    // Waits for the picture of both sides that the bottom or both view shows, made on demand.
    void waitForSidesPicture();
    // Moves the pointer onto the pixel, from beside it: a move to where it is sends no event.
    void pointAt(QPoint pixel);
    void showObjectBoard();
    std::shared_ptr<const ObjectIndex> shownObjects() const
    {
        return image()->objectRecognition().objects();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MainWindow> m_window;
    QList<Shown> m_shown;
    QString m_openName;
    QStringList m_openFilters; // per open dialog shown
    QString m_saveName;
    QStringList m_saveDialogs; // "first filter|its suffix" per save dialog shown
    QStringList m_saveFilters; // every filter of the last one
    QString m_saveFilter;      // the filter to choose; the first when empty
};

void TestMainWindow::initTestCase()
{
    QApplication::setApplicationName(QStringLiteral("OSTREL FOR WIN"));
}

void TestMainWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_shown.clear();
    m_saveDialogs.clear();
    m_openName.clear();
    m_openFilters.clear();
    m_saveName.clear();
    m_saveFilters.clear();
    m_saveFilter.clear();
}

void TestMainWindow::cleanup()
{
    m_window.reset();
    m_dir.reset();
}

void TestMainWindow::openWindow(const QByteArray &settings)
{
    if (!settings.isNull())
        writeFile(path(QStringLiteral("set.ini")), settings);
    m_window = std::make_unique<MainWindow>(path(QStringLiteral("set.ini")));
    m_window->openFileName = [this](const QString &filter) {
        m_openFilters.append(filter);
        return m_openName;
    };
    m_window->saveFileName = [this](const QStringList &filters, const QStringList &suffixes,
                                    qsizetype *chosen) {
        m_saveDialogs.append(filters.value(0) + QLatin1Char('|') + suffixes.value(0));
        m_saveFilters = filters;
        *chosen = qMax<qsizetype>(0, filters.indexOf(m_saveFilter));
        return m_saveName;
    };
    m_window->showMessage = [this](QMessageBox::Icon icon, const QString &caption,
                                   const QString &text) {
        m_shown.append({icon, caption, text});
    };
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestMainWindow::loadPicture(const QImage &picture)
{
    const QString fileName = path(QStringLiteral("picture.bmp"));
    QVERIFY(picture.save(fileName, "BMP"));
    openPicture(fileName);
    QCOMPARE(m_window->picture().size(), picture.size());
}

void TestMainWindow::openPicture(const QString &fileName)
{
    m_openName = fileName;
    const auto shownBefore = m_shown.size();
    control<QToolButton>("ToolButton1")->click();
    QVERIFY2(m_shown.size() == shownBefore,
             qPrintable(QStringLiteral("loading %1 shows: %2")
                            .arg(fileName, m_shown.isEmpty() ? QString() : m_shown.last().text)));
}

QStringList TestMainWindow::colourTexts() const
{
    QStringList texts;
    for (int row = 0; row < colours()->rowCount(); ++row)
        texts.append(colours()->index(row, 0).data().toString());
    return texts;
}

// The view point at a picture pixel's centre, scrolled into view. Zoomed out, the view goes to
// 1:1 first, so that every pixel has a point of its own.
QPoint TestMainWindow::pointOf(QPoint pixel)
{
    if (image()->zoom() < 1)
        control<QToolButton>("btnActual")->click();
    const double zoom = image()->zoom();
    const QPoint point(qFloor((pixel.x() + 0.5) * zoom), qFloor((pixel.y() + 0.5) * zoom));
    control<QScrollArea>("ScrollBox1")->ensureVisible(point.x(), point.y());
    return point;
}

void TestMainWindow::ctrlClickPicture(QPoint pixel)
{
    const QPoint point = pointOf(pixel);
    QVERIFY2(!point.isNull(), "QTest reads (0, 0) as the widget's centre");
    QTest::mouseMove(image(), point);
    QTest::mouseClick(image(), Qt::LeftButton, Qt::ControlModifier, point);
}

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

NetArtwork TestMainWindow::openTwoSides(const SideTransform &truth, QSize scanSize,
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

void TestMainWindow::pointAt(QPoint pixel)
{
    const QPoint point = pointOf(pixel);
    QTest::mouseMove(image(), point + QPoint(1, 1));
    QTest::mouseMove(image(), point);
}

void TestMainWindow::waitForAlignment()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_window->sidesViews().state() != TwoSidedViews::State::Working,
                             60000);
    QCOMPARE(m_window->sidesViews().state(), TwoSidedViews::State::Aligned);
}

void TestMainWindow::waitForSidesPicture()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_window->shownPicture().cacheKey() != m_window->picture().cacheKey(),
                             60000);
}

// A bottom picture with its own colour list and its own resolution: the window shows either
// side, and convert writes one two-layer board of both, aligned by their holes, with the nets,
// the very file the converter writes.
void TestMainWindow::twoSidedConversion()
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
void TestMainWindow::twoSidedViews()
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
void TestMainWindow::netUnderPointerLit()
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
void TestMainWindow::closingDuringTwoSidedRun()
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

void TestMainWindow::pressKeys(int key)
{
    QTest::keyClick(m_window.get(), Qt::Key(key), Qt::ControlModifier);
}

QImage TestMainWindow::grabView()
{
    return image()->grab().toImage().convertToFormat(QImage::Format_BGR888);
}

// At points spread over the visible view, the swatch takes the pixel shown there: zoomed in,
// the very colour on the screen; zoomed out, one of the pixels the screen pixel is made of.
void TestMainWindow::checkPixelsUnderPointer(const char *when)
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

void TestMainWindow::pixelUnderPointerAtEveryZoom()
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

void TestMainWindow::fitAndActualSize()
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

void TestMainWindow::zoomedOutThinLinesStayWhole()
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

void TestMainWindow::overlayShowsWhatTheRuleMatches()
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

void TestMainWindow::toleranceControlChangesSelectedItemOnly()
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
void TestMainWindow::showObjectBoard()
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

void TestMainWindow::objectsFoundAndDrawn()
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

void TestMainWindow::objectsFollowEveryChange()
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

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
