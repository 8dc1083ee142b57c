#include "ErrorMessage.h"
#include "MainWindow.h"
#include "SettingsFile.h"
#include "ShellFont.h"

#include <QApplication>
#include <QScreen>
#include <cstdio>

int main(int argc, char *argv[])
{
    try {
        QApplication app(argc, argv);
        // The application title is the caption of every error box the window shows.
        QApplication::setApplicationName(QStringLiteral("OSTREL FOR WIN"));
        QApplication::setFont(shellFont());

        MainWindow window(SettingsFile::defaultPath());
        if (const QScreen *screen = window.screen())
            window.move(screen->availableGeometry().center() - window.rect().center());
        window.show();
        return app.exec();
    } catch (...) {
        // The handlers show their errors; this is what no handler could, out of memory at worst.
        const QString message = errorMessage(std::current_exception());
        try {
            std::fprintf(stderr, "ostrel: %s\n", message.toLocal8Bit().constData());
        } catch (...) {
            std::fputs("ostrel: Out of memory.\n", stderr);
        }
        return 1;
    }
}
