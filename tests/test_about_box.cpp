#include "AboutBox.h"
#include "ShellFont.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

namespace {

QStringList messageLines(const AboutBox &box)
{
    const auto *memo = box.findChild<QPlainTextEdit *>(QStringLiteral("mmoMsg"));
    return memo ? memo->toPlainText().split(QLatin1Char('\n')) : QStringList();
}

} // namespace

class TestAboutBox : public QObject
{
    Q_OBJECT

private slots:
    void fixedTextLines();
    void historyRunsFromNewestToOldest();
    void layout();
    void fontShowsTheChineseTexts();
    void closesWithAccepted_data();
    void closesWithAccepted();
};

void TestAboutBox::fixedTextLines()
{
    const AboutBox box;
    const QStringList lines = messageLines(box);
    const QStringList head = {
        QStringLiteral("【ostrel for win】"),
        QStringLiteral("版本：2.06"),
        QStringLiteral("更新日期：2011/08/04"),
        QString(),
        QString(),
        QStringLiteral("使用说明："),
        QStringLiteral("1.选择需要转换的图片。"),
        QStringLiteral("2.用CTRL+左键点图片上需要转出来的颜色这时可以看到颜色值"),
        QStringLiteral("已经添加到颜色列表。（如果需要删除列表中的颜色用CTRL+右"),
        QStringLiteral("键点颜色列表就可以）"),
        QStringLiteral("3.点击左上角的“转换”按钮后需要选择一个保存的PCB或ASC"),
        QStringLiteral("文件名然后就会进行转换了。"),
        QStringLiteral("（语言表达能力不好，反正我自己是知道怎么用了，如果有不"),
        QStringLiteral("懂的地方大家试着自己摸索一下，不会对电脑有损害的 ^!^）"),
        QString(),
        QStringLiteral("软件介绍："),
    };
    QCOMPARE(lines.mid(0, head.size()), head);
    // Two lines of our own about the purpose, then the three fixed ones.
    QVERIFY(!lines.value(16).isEmpty() && !lines.value(17).isEmpty());
    const QStringList description = {
        QStringLiteral("X，Y方向的分辨率是对应扫描的分辨率。保留区的颜色是指要"),
        QStringLiteral("将图片中的什么颜色输出为导线。BMP图象格式不需要为单色完"),
        QStringLiteral("全实现彩色转换。"),
        QString(),
        QString(),
        QStringLiteral("历史版本"),
    };
    QCOMPARE(lines.mid(18, description.size()), description);
    // The closing notice: two empty lines, then three lines, and nothing after them.
    QVERIFY(lines.size() > 29);
    QCOMPARE(lines.mid(lines.size() - 5, 2), QStringList({QString(), QString()}));
    for (const QString &line : lines.mid(lines.size() - 3))
        QVERIFY2(!line.isEmpty(), "closing notice lines are not empty");
}

void TestAboutBox::historyRunsFromNewestToOldest()
{
    const AboutBox box;
    const QStringList lines = messageLines(box);
    const QStringList history = lines.mid(24, lines.size() - 24 - 5);
    // "2.05（2011/06/12）：what changed" with a date from 2.0 onwards, "1.1：…" before it.
    static const QRegularExpression entry(
        QStringLiteral("^(\\d)\\.(\\d\\d?)(?:（(\\d{4}/\\d\\d/\\d\\d)）)?：\\S"));
    QStringList versions;
    QString previousDate = QStringLiteral("2011/08/04");
    for (const QString &line : history) {
        const QRegularExpressionMatch match = entry.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        versions << match.captured(1) + QLatin1Char('.') + match.captured(2);
        const QString date = match.captured(3);
        QCOMPARE(!date.isEmpty(), match.captured(1) == QLatin1String("2"));
        if (!date.isEmpty()) {
            QVERIFY2(date < previousDate, "dates go back in time");
            previousDate = date;
        }
    }
    QCOMPARE(versions.value(0), QStringLiteral("2.05"));
    QCOMPARE(versions.value(versions.size() - 1), QStringLiteral("1.0"));
    for (qsizetype i = 1; i < versions.size(); ++i)
        QVERIFY2(versions[i].toDouble() < versions[i - 1].toDouble(), "newest first");
}

void TestAboutBox::layout()
{
    AboutBox box;
    QCOMPARE(box.objectName(), QStringLiteral("AboutBox"));
    QCOMPARE(box.windowTitle(), QStringLiteral("软件介绍"));
    QCOMPARE(box.size(), QSize(386, 213));
    QCOMPARE(box.minimumSize(), box.maximumSize());
    QVERIFY(!box.isSizeGripEnabled());

    const auto *panel = box.findChild<QFrame *>(QStringLiteral("Panel1"));
    QVERIFY(panel);
    QCOMPARE(panel->geometry(), QRect(8, 8, 369, 161));
    const auto *memo = box.findChild<QPlainTextEdit *>(QStringLiteral("mmoMsg"));
    QVERIFY(memo);
    QCOMPARE(memo->parentWidget(), panel);
    QCOMPARE(memo->geometry(), QRect(8, 8, 353, 145));
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    const auto *ok = box.findChild<QPushButton *>(QStringLiteral("OKButton"));
    QVERIFY(ok);
    QCOMPARE(ok->geometry(), QRect(303, 180, 75, 25));
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());

    QWidget window;
    AboutBox owned(&window);
    owned.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owned));
    const QPoint centre = owned.screen()->availableGeometry().center();
    // Placed before the frame is known, so off by at most the frame's width.
    QVERIFY2((owned.frameGeometry().center() - centre).manhattanLength() <= 8,
             "centred on the screen, not over the window");
}

void TestAboutBox::fontShowsTheChineseTexts()
{
    AboutBox box;
    QCOMPARE(box.font(), shellFont());
    QCOMPARE(QFontInfo(box.font()).pixelSize(), 12);
    const QFontMetrics metrics(box.font());
    for (const QChar c : QStringLiteral("软件介绍转换"))
        QVERIFY2(metrics.inFontUcs4(c.unicode()), "a CJK face is installed and chosen");

    // The text is broken into lines by hand: none may wrap again in the box.
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const auto *memo = box.findChild<QPlainTextEdit *>(QStringLiteral("mmoMsg"));
    const qreal room = memo->viewport()->width() - 2 * memo->document()->documentMargin();
    for (const QString &line : messageLines(box))
        QVERIFY2(metrics.horizontalAdvance(line) <= room, qPrintable(line));
}

void TestAboutBox::closesWithAccepted_data()
{
    QTest::addColumn<int>("key"); // 0: click OK with the mouse
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("OK click") << 0;
}

void TestAboutBox::closesWithAccepted()
{
    QFETCH(int, key);
    QWidget window;
    window.show();
    AboutBox box(&window);
    QTimer::singleShot(0, &box, [&] {
        QVERIFY(QTest::qWaitForWindowActive(&box));
        if (key != 0)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        else
            QTest::mouseClick(box.findChild<QPushButton *>(QStringLiteral("OKButton")),
                              Qt::LeftButton);
    });
    // Should the dialog ignore the key, end it anyway so the test fails rather than hangs.
    QTimer::singleShot(5000, &box, &QDialog::reject);
    QCOMPARE(box.exec(), int(QDialog::Accepted));
}

QTEST_MAIN(TestAboutBox)
#include "test_about_box.moc"
