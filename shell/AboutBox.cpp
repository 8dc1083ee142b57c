#include "AboutBox.h"

#include "OstrelVersion.h"
#include "ShellFont.h"

#include <QFrame>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTextDocument>

namespace {

QString aboutText()
{
    static const QStringList lines = {
        QStringLiteral("【ostrel for win】"),
        QStringLiteral("版本：") + QLatin1String(ostrelShortVersion),
        QStringLiteral("更新日期：") +
            QString::fromLatin1(ostrelReleaseDate).replace(QLatin1Char('-'), QLatin1Char('/')),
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
        QStringLiteral("本软件用于抄板，把扫描的电路板图片按颜色转换成导线，"),
        QStringLiteral("转出的PCB或ASC文件可以直接在布线软件中打开编辑。"),
        QStringLiteral("X，Y方向的分辨率是对应扫描的分辨率。保留区的颜色是指要"),
        QStringLiteral("将图片中的什么颜色输出为导线。BMP图象格式不需要为单色完"),
        QStringLiteral("全实现彩色转换。"),
        QString(),
        QString(),
        QStringLiteral("历史版本"),
        QStringLiteral("2.05（2011/06/12）：修正转出层不能保存的问题。"),
        QStringLiteral("2.04（2011/04/26）：增加水平镜像和垂直镜像。"),
        QStringLiteral("2.03（2011/03/09）：转换时显示进度条。"),
        QStringLiteral("2.02（2010/12/20）：增加ASC格式输出。"),
        QStringLiteral("2.01（2010/11/02）：保存分辨率、线宽和转出层设置。"),
        QStringLiteral("2.0（2010/09/15）：每种颜色一个线程，转换更快。"),
        QStringLiteral("1.1：可以用CTRL+右键删除颜色列表中的颜色。"),
        QStringLiteral("1.0：第一个版本，只能转出PCB格式。"),
        QString(),
        QString(),
        QStringLiteral("本软件是免费软件，可以自由复制和传播。"),
        QStringLiteral("转出的文件请在布线软件中核对后再使用，"),
        QStringLiteral("因使用本软件造成的任何损失作者不承担责任。"),
    };
    return lines.join(QLatin1Char('\n'));
}

} // namespace

AboutBox::AboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("软件介绍"));
    setFont(shellFont());
    setFixedSize(386, 213);

    // A lowered outer and a raised inner bevel together draw as an etched edge.
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    panel->setGeometry(8, 8, 369, 161);

    auto *message = new QPlainTextEdit(panel);
    message->setObjectName(QStringLiteral("mmoMsg"));
    message->setGeometry(8, 8, 353, 145);
    message->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A narrow margin, so the longest lines fit the box as they were broken.
    message->document()->setDocumentMargin(2);
    message->setPlainText(aboutText());

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setGeometry(303, 180, 75, 25);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // The text box would take Enter as a new line; Enter closes the dialog.
    ok->setFocus();

    // Centred on the screen rather than over the window.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
}
