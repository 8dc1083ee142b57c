#include "QtTranslation.h"
#include "SettingsFile.h"
#include "ShellFont.h"
#include "TOslFrmMain.h"

#include <QApplication>
#include <QLocale>
#include <QScreen>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The application title is the caption of every error box the window shows.
    QApplication::setApplicationName(QStringLiteral("OSTREL FOR WIN"));
    QApplication::setFont(shellFont());
    // Matches the window to its desktop entry (ostrel.desktop) on Wayland and in task bars.
    QGuiApplication::setDesktopFileName(QStringLiteral("ostrel"));
    installQtTranslation(QLocale::system().uiLanguages());

    TOslFrmMain window(SettingsFile::defaultPath());
    if (const QScreen *screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return app.exec();
}
