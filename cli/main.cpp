#include "ConversionRun.h"
#include "ConvertOptions.h"
#include "OstrelError.h"
#include "PictureLoader.h"
#include "PictureMirror.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

enum ExitCode { Done = 0, Failed = 1, BadArguments = 2 };

void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

void listColours(const QImage &picture)
{
    std::unordered_map<TraceColour, qint64> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[colourAt(picture, x, y)];
    std::vector<std::pair<TraceColour, qint64>> sorted(counts.begin(), counts.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    for (const auto &[colour, pixels] : sorted)
        std::printf("%d #%02X%02X%02X %lld\n", colour, redOf(colour), greenOf(colour),
                    blueOf(colour), static_cast<long long>(pixels));
}

// Trace colours in the order given, without repeats; throws OstrelError for a pixel off the picture.
QList<TraceColour> resolveColours(const ConvertOptions &options, const QImage &picture)
{
    QList<TraceColour> colours;
    for (const auto &source : options.colours) {
        TraceColour colour;
        if (const auto *value = std::get_if<TraceColour>(&source)) {
            colour = *value;
        } else {
            const QPoint at = std::get<QPoint>(source);
            if (!picture.rect().contains(at))
                throw OstrelError(QStringLiteral("Pixel %1,%2 is outside the %3 x %4 picture.")
                                      .arg(at.x())
                                      .arg(at.y())
                                      .arg(picture.width())
                                      .arg(picture.height()));
            colour = colourAt(picture, at.x(), at.y());
        }
        if (!colours.contains(colour))
            colours.append(colour);
    }
    return colours;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ostrel-convert"));
    const QString name = QStringLiteral("ostrel-convert: ");

    QString help;
    ConvertOptions options;
    try {
        options = ConvertOptions::parse(QCoreApplication::arguments(), &help);
    } catch (const OstrelError &error) {
        print(stderr, name + error.message() + QStringLiteral("\n\n") + help);
        return BadArguments;
    }
    if (options.help) {
        print(stdout, help);
        return Done;
    }

    QImage picture;
    try {
        picture = loadPicture(options.picturePath);
    } catch (const OstrelError &error) {
        print(stderr, name + options.picturePath + QStringLiteral(": ") + error.message() + '\n');
        return Failed;
    }
    for (const auto mirror : options.mirrors) {
        if (mirror == ConvertOptions::Mirror::Horizontal)
            MirrorHorizontal(picture);
        else
            MirrorVertical(picture);
    }
    if (options.listColours) {
        listColours(picture);
        return Done;
    }

    RunRequest request;
    try {
        request.colours = resolveColours(options, picture);
    } catch (const OstrelError &error) {
        print(stderr, name + error.message() + '\n');
        return BadArguments;
    }
    request.picture = picture;
    request.xres = options.xres;
    request.yres = options.yres;
    request.width = options.width;
    request.layerIndex = options.layerIndex;
    request.format = options.format;
    request.outputPath = options.outputPath;

    ConversionRun run;
    run.setId(options.firstId - 1);
    const bool showProgress = !options.quiet && isatty(STDERR_FILENO);
    int shownPercent = -1;
    if (showProgress) {
        QObject::connect(&run, &ConversionRun::progressChanged, [&](qint64 position) {
            const qint64 maximum = std::max<qint64>(run.progressMaximum(), 1);
            const int percent = int(position * 100 / maximum);
            if (percent != shownPercent) {
                shownPercent = percent;
                std::fprintf(stderr, "\rostrel-convert: %3d%%", percent);
            }
        });
    }
    QString runError;
    QObject::connect(&run, &ConversionRun::completed, [&](const QString &error) {
        runError = error;
        QCoreApplication::quit();
    });
    try {
        run.start(request);
    } catch (const OstrelError &error) {
        print(stderr, name + error.message() + '\n');
        return Failed;
    }
    QCoreApplication::exec();
    if (showProgress)
        std::fputc('\n', stderr);
    if (!runError.isEmpty()) {
        print(stderr, name + runError + '\n');
        return Failed;
    }
    return Done;
}
