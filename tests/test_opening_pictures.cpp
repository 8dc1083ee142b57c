#include "MainWindow.h"
#include "PictureMaker.h"
#include "PictureView.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <memory>

namespace {

enum class Route
{
    OpenButton,
    Drop,
    CommandLine
};

// What a window shows after an attempt to open a picture.
struct Outcome
{
    QImage picture;
    QStringList messages; // "caption: text"
    bool convertEnabled = false;

    bool operator==(const Outcome &) const = default;
};

QMimeData *urlData(const QList<QUrl> &urls)
{
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}

// Whether the window takes the data as a drop, from the drag's entry to its release.
bool sendDrop(QWidget *window, const QMimeData *data)
{
    const QPoint at(window->width() / 2, window->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                          Qt::NoModifier);
    enter.ignore();
    QCoreApplication::sendEvent(window, &enter);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    QCoreApplication::sendEvent(window, &drop);
    if (enter.isAccepted() != drop.isAccepted())
        qWarning("the drag's entry and its drop were answered differently");
    return enter.isAccepted() && drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

} // namespace

// A picture opens alike by the open button's dialog, by a drop on the window and by a name on
// the command line: the same loader, the same messages, the same window after.
class TestOpeningPictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyRouteOpensAlike_data();
    void everyRouteOpensAlike();
    void refusedDrops_data();
    void refusedDrops();
    void dropsOnThePictureReachTheWindow();

private:
    std::unique_ptr<MainWindow> newWindow();
    Outcome outcomeOf(const MainWindow &window) const;
    Outcome open(Route route, const QString &fileName);

    QTemporaryDir m_dir;
    QStringList m_shown;
    QString m_openName;
};

void TestOpeningPictures::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QApplication::setApplicationName(QStringLiteral("OSTREL FOR WIN"));
    QVERIFY(makePicture({"#r.", "..b"}).save(m_dir.filePath(QStringLiteral("scan.bmp")), "BMP"));
    QFile broken(m_dir.filePath(QStringLiteral("broken.png")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(100, 'x'));
}

std::unique_ptr<MainWindow> TestOpeningPictures::newWindow()
{
    auto window = std::make_unique<MainWindow>(m_dir.filePath(QStringLiteral("set.ini")));
    window->openFileName = [this](const QString &) { return m_openName; };
    window->showMessage = [this](QMessageBox::Icon, const QString &caption, const QString &text) {
        m_shown.append(caption + QStringLiteral(": ") + text);
    };
    window->show();
    return window;
}

Outcome TestOpeningPictures::outcomeOf(const MainWindow &window) const
{
    return {window.picture(), m_shown,
            window.findChild<QToolButton *>(QStringLiteral("ToolButton2"))->isEnabled()};
}

Outcome TestOpeningPictures::open(Route route, const QString &fileName)
{
    m_shown.clear();
    const auto window = newWindow();
    switch (route) {
    case Route::OpenButton:
        m_openName = fileName;
        window->findChild<QToolButton *>(QStringLiteral("ToolButton1"))->click();
        break;
    case Route::Drop: {
        const std::unique_ptr<QMimeData> data(urlData({QUrl::fromLocalFile(fileName)}));
        if (!sendDrop(window.get(), data.get()))
            return {QImage(), {QStringLiteral("drop refused")}, false};
        // The file opens after the drop, so that an error box does not hold up the file
        // manager it came from.
        if (!window->picture().isNull() || !m_shown.isEmpty())
            return {QImage(), {QStringLiteral("opened during the drop")}, false};
        QCoreApplication::processEvents();
        break;
    }
    case Route::CommandLine:
        window->openPictureFile(fileName);
        break;
    }
    return outcomeOf(*window);
}

void TestOpeningPictures::everyRouteOpensAlike_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Outcome>("expected");
    QTest::addRow("a scan") << "scan.bmp" << Outcome{makePicture({"#r.", "..b"}), {}, true};
    QTest::addRow("a broken file")
        << "broken.png" << Outcome{QImage(), {"OSTREL FOR WIN: PNG image is not valid"}, false};
    // No fixed message: whatever the open button says, the others say.
    QTest::addRow("no such file") << "gone.bmp" << Outcome{};
}

void TestOpeningPictures::everyRouteOpensAlike()
{
    QFETCH(QString, file);
    QFETCH(Outcome, expected);
    const QString fileName = m_dir.filePath(file);
    const Outcome byButton = open(Route::OpenButton, fileName);
    if (expected != Outcome{})
        QCOMPARE(byButton, expected);
    else
        QVERIFY2(byButton.messages.size() == 1 && byButton.picture.isNull(),
                 qPrintable(byButton.messages.join(QLatin1Char('|'))));
    QCOMPARE(open(Route::Drop, fileName), byButton);
    QCOMPARE(open(Route::CommandLine, fileName), byButton);
}

void TestOpeningPictures::refusedDrops_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    const QUrl scan = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("scan.bmp")));
    QTest::addRow("two files") << QList<QUrl>{scan, scan} << QString();
    QTest::addRow("a web address")
        << QList<QUrl>{QUrl(QStringLiteral("https://example.org/scan.bmp"))} << QString();
    QTest::addRow("text naming a file") << QList<QUrl>{} << scan.toLocalFile();
}

void TestOpeningPictures::refusedDrops()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    m_shown.clear();
    const auto window = newWindow();
    const std::unique_ptr<QMimeData> data(urlData(urls));
    if (!text.isEmpty())
        data->setText(text);
    QVERIFY(!sendDrop(window.get(), data.get()));
    QCoreApplication::processEvents();
    QCOMPARE(outcomeOf(*window), Outcome{});
}

// A file is most often dropped on the picture area: nothing between it and the window may take
// drops for itself.
void TestOpeningPictures::dropsOnThePictureReachTheWindow()
{
    const auto window = newWindow();
    auto *view = window->findChild<PictureView *>(QStringLiteral("Image1"));
    QVERIFY(view);
    QWidget *taker = view;
    while (taker && !taker->acceptDrops())
        taker = taker->parentWidget();
    QCOMPARE(taker, window.get());
}

QTEST_MAIN(TestOpeningPictures)
#include "test_opening_pictures.moc"
