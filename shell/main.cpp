#include "MainWindow.h"
#include "SettingsFile.h"
#include "ShellFont.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The application title is the caption of every error box the window shows.
    QApplication::setApplicationName(QStringLiteral("OSTREL FOR WIN"));
    QApplication::setFont(shellFont());

    MainWindow window(SettingsFile::defaultPath());
    if (const QScreen *screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return app.exec();
}
