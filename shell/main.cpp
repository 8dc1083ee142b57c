#include "ErrorMessage.h"
#include "MainWindow.h"
#include "OstrelVersion.h"
#include "QtTranslation.h"
#include "SettingsFile.h"
#include "ShellFont.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QLocale>
#include <QScreen>
#include <cstdio>

int main(int argc, char *argv[])
{
    try {
        QApplication app(argc, argv);
        // The application title is the caption of every error box the window shows.
        QApplication::setApplicationName(QStringLiteral("OSTREL FOR WIN"));
        QApplication::setApplicationVersion(QLatin1String(ostrelVersion));
        QApplication::setFont(shellFont());
        // Matches the window to its desktop entry (ostrel.desktop) on Wayland and in task bars.
        QGuiApplication::setDesktopFileName(QStringLiteral("ostrel"));

        QCommandLineParser parser;
        parser.setApplicationDescription(
            QStringLiteral("Turns a scanned circuit board into tracks, in a window."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addPositionalArgument(QStringLiteral("PICTURE"),
                                     QStringLiteral("A scan to open: BMP, TIFF, PNG or JPEG."),
                                     QStringLiteral("[PICTURE]"));
        parser.process(app); // its help and errors in English, like the converter's
        installQtTranslation(QLocale::system().uiLanguages());

        MainWindow window(SettingsFile::defaultPath());
        if (const QScreen *screen = window.screen())
            window.move(screen->availableGeometry().center() - window.rect().center());
        window.show();
        // Only the first: a desktop hands one file to each start (Exec=ostrel %f). Opened once
        // the window is up, so that an error box stands over it.
        if (const QStringList pictures = parser.positionalArguments(); !pictures.isEmpty()) {
            const QString picture = QFileInfo(pictures.first()).absoluteFilePath();
            QMetaObject::invokeMethod(
                &window, [&window, picture] { window.openPictureFile(picture); },
                Qt::QueuedConnection);
        }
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
