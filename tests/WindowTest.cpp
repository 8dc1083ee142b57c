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

void WindowTest::initTestCase()
{
    QApplication::setApplicationName(QStringLiteral("OSTREL FOR WIN"));
}

void WindowTest::init()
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

void WindowTest::cleanup()
{
    m_window.reset();
    m_dir.reset();
}

void WindowTest::openWindow(const QByteArray &settings)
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

void WindowTest::loadPicture(const QImage &picture)
{
    const QString fileName = path(QStringLiteral("picture.bmp"));
    QVERIFY(picture.save(fileName, "BMP"));
    openPicture(fileName);
    QCOMPARE(m_window->picture().size(), picture.size());
}

void WindowTest::openPicture(const QString &fileName)
{
    m_openName = fileName;
    const auto shownBefore = m_shown.size();
    control<QToolButton>("ToolButton1")->click();
    QVERIFY2(m_shown.size() == shownBefore,
             qPrintable(QStringLiteral("loading %1 shows: %2")
                            .arg(fileName, m_shown.isEmpty() ? QString() : m_shown.last().text)));
}

QStringList WindowTest::colourTexts() const
{
    QStringList texts;
    for (int row = 0; row < colours()->rowCount(); ++row)
        texts.append(colours()->index(row, 0).data().toString());
    return texts;
}

// The view point at a picture pixel's centre, scrolled into view. Zoomed out, the view goes to
// 1:1 first, so that every pixel has a point of its own.
QPoint WindowTest::pointOf(QPoint pixel)
{
    if (image()->zoom() < 1)
        control<QToolButton>("btnActual")->click();
    const double zoom = image()->zoom();
    const QPoint point(qFloor((pixel.x() + 0.5) * zoom), qFloor((pixel.y() + 0.5) * zoom));
    control<QScrollArea>("ScrollBox1")->ensureVisible(point.x(), point.y());
    return point;
}

void WindowTest::ctrlClickPicture(QPoint pixel)
{
    const QPoint point = pointOf(pixel);
    QVERIFY2(!point.isNull(), "QTest reads (0, 0) as the widget's centre");
    QTest::mouseMove(image(), point);
    QTest::mouseClick(image(), Qt::LeftButton, Qt::ControlModifier, point);
}

QImage WindowTest::grabView()
{
    return image()->grab().toImage().convertToFormat(QImage::Format_BGR888);
}
