// Times the window's picture view offscreen and prints one table; the exit status is 0 whatever
// the figures are.

#include "BoardPicture.h"
#include "ViewBenchmark.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <exception>
#include <malloc.h>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As in ostrel-bench: every large block gets fresh pages, as in a new process.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ostrel-bench-view"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times the window's picture view on a scanned A4 page at 1200 dpi (9920 x 14032)."));
    parser.addHelpOption();
    const QCommandLineOption quick(QStringLiteral("quick"),
                                   QStringLiteral("A 300 dpi page and few runs: a smoke run."));
    const QCommandLineOption dir(QStringLiteral("dir"),
                                 QStringLiteral("Folder for pictures (default %1).")
                                     .arg(QDir::temp().filePath(QStringLiteral("ostrel-bench"))),
                                 QStringLiteral("DIR"));
    const QCommandLineOption changesOnly(
        QStringLiteral("changes-only"),
        QStringLiteral("Load once, then time the tolerance changes alone."));
    parser.addOptions({quick, dir, changesOnly});
    parser.process(app);

    ViewBenchmark::Options options;
    options.folder =
        QFileInfo(parser.isSet(dir) ? parser.value(dir)
                                    : QDir::temp().filePath(QStringLiteral("ostrel-bench")))
            .absoluteFilePath();
    options.size = parser.isSet(quick) ? QSize(2480, 3508) : QSize(9920, 14032);
    if (!parser.isSet(quick))
        options.objectPages = {BoardPicture::a4At600Dpi};
    if (parser.isSet(changesOnly)) {
        options.changesOnly = true;
        options.loads = 1;
        options.objectPages.clear();
    }
    if (parser.isSet(quick)) {
        options.loads = 1;
        options.repaints = 5;
        options.changes = 2;
    }
    try {
        const QString table = ViewBenchmark(options).run();
        std::fputs(qPrintable(table), stdout);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "ostrel-bench-view: %s\n", error.what());
    }
    return 0;
}
