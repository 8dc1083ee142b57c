#include "ViewBenchmark.h"

#include "BoardPicture.h"
#include "ColourListModel.h"
#include "CopperTile.h"
#include "IoFloor.h"
#include "MainWindow.h"
#include "ObjectIndex.h"
#include "PictureScrollArea.h"
#include "PictureView.h"
#include "SampledColours.h"
#include "ScanPicture.h"
#include "ZoomSteps.h"
#include "colour/PickedColour.h"
#include "picture/PictureLoader.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>

namespace {

// The view's targets.
constexpr double repaintMedianMs = 16;
constexpr double repaintP99Ms = 33;
constexpr double overlayUpdateMs = 50;
constexpr double loadRatio = 1.3;
constexpr double memoryShare = 0.5;
// Tolerance changes come this far apart, as while the slider is dragged.
constexpr int dragIntervalMs = 200;
// While objects are recognised the view is panned at this pace, as by a hand.
constexpr int panIntervalMs = 50;
// The tolerance of the copper colours: it takes a scanned colour's whole cloud.
constexpr double copperTolerance = 8;

double percentile(QList<double> values, double share)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = qsizetype(std::ceil(share * double(values.size()))) - 1;
    return values[std::clamp<qsizetype>(index, 0, values.size() - 1)];
}

QString zoomText(double zoom)
{
    if (zoom >= 1)
        return QString::number(zoom);
    for (int denominator = 2; denominator <= 64; denominator *= 2) {
        const double numerator = zoom * denominator;
        if (numerator == std::floor(numerator))
            return QStringLiteral("%1/%2").arg(numerator).arg(denominator);
    }
    return QString::number(zoom, 'f', 4);
}

QString milliseconds(double value)
{
    return QString::number(value, 'f', 1) + QStringLiteral(" ms");
}

// Processor time of the calling thread, in milliseconds: what a repaint costs the window's thread
// whatever else the machine runs.
double threadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

void progress(const QString &text)
{
    std::fprintf(stderr, "ostrel-bench-view: %s\n", qPrintable(text));
}

} // namespace

template <class T> T *ViewBenchmark::control(const char *name) const
{
    T *found = m_window->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// The worst figures over the zooms, each with the zoom it was seen at.
class ViewBenchmark::WorstRepaints
{
public:
    void add(const Repaints &repaints, double zoom)
    {
        keep(repaints.median, m_worst.median, m_medianAt, zoom);
        keep(repaints.p99, m_worst.p99, m_p99At, zoom);
        keep(repaints.processor, m_worst.processor, m_processorAt, zoom);
    }

    void report(ReportTable &table, const QString &state) const
    {
        const auto at = [](double value, const QString &zoom) {
            return QStringLiteral("%1 at zoom %2").arg(milliseconds(value), zoom);
        };
        table.addRatio(QStringLiteral("repaint median / 16 ms, worst zoom, %1").arg(state),
                       m_worst.median / repaintMedianMs, 1, at(m_worst.median, m_medianAt));
        table.addRatio(QStringLiteral("repaint p99 / 33 ms, worst zoom, %1").arg(state),
                       m_worst.p99 / repaintP99Ms, 1, at(m_worst.p99, m_p99At));
        table.addRatio(QStringLiteral("repaint processor time / 16 ms, worst zoom, %1").arg(state),
                       m_worst.processor / repaintMedianMs, 1,
                       at(m_worst.processor, m_processorAt));
    }

private:
    static void keep(double value, double &worst, QString &where, double zoom)
    {
        if (value > worst) {
            worst = value;
            where = zoomText(zoom);
        }
    }

    Repaints m_worst;
    QString m_medianAt, m_p99At, m_processorAt;
};

void ViewBenchmark::waitUntil(const std::function<bool()> &done)
{
    // A short timer wakes the loop even when no worker posts anything.
    QTimer tick;
    tick.start(1);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void ViewBenchmark::setOverlay(bool shown)
{
    auto *button = control<QToolButton>("btnCopper");
    if (button->isChecked() != shown)
        button->click();
    waitUntil([this] { return m_view->isSettled(); });
}

QString ViewBenchmark::run()
{
    QDir().mkpath(m_options.folder);
    progress(QStringLiteral("scanned picture %1x%2")
                 .arg(m_options.size.width())
                 .arg(m_options.size.height()));
    const QString path = ScanPicture::bitmap(m_options.folder, m_options.size);
    m_pictureBytes = qint64(m_options.size.width()) * m_options.size.height() * 3;
    IoFloor::readWhole(path); // every figure is taken with the file in the page cache

    MainWindow window(QDir(m_options.folder).filePath(QStringLiteral("set.ini")));
    m_window = &window;
    window.openFileName = [&path](const QString &) { return path; };
    window.showMessage = [](QMessageBox::Icon, const QString &, const QString &text) {
        progress(QStringLiteral("message: ") + text);
    };
    window.show();
    QCoreApplication::processEvents();
    m_view = control<PictureView>("Image1");
    m_area = control<PictureScrollArea>("ScrollBox1");
    const qint64 residentBefore = residentKiB();

    m_table.addSection(QStringLiteral("%1x%2 scanned page (%3, %4 MB at 24 bits), window %5x%6, "
                                      "view %7x%8")
                           .arg(m_options.size.width())
                           .arg(m_options.size.height())
                           .arg(QFileInfo(path).fileName())
                           .arg(double(m_pictureBytes) / 1e6, 0, 'f', 0)
                           .arg(window.width())
                           .arg(window.height())
                           .arg(m_area->viewport()->width())
                           .arg(m_area->viewport()->height()));
    measureLoading(path);

    // The four copper colours, each with a tolerance that takes its scanned cloud.
    auto *colours = qobject_cast<ColourListModel *>(control<QListView>("lstCl")->model());
    for (const TraceColour colour : BoardPicture::copperColours())
        colours->append(PickedColour{colour, copperTolerance});
    QElapsedTimer firstPass;
    firstPass.start();
    setOverlay(true);
    m_table.addNote(QStringLiteral("overlay, first pass over the whole page"), QString(),
                    milliseconds(double(firstPass.nsecsElapsed()) / 1e6) +
                        QStringLiteral(" until every pixel is labelled and counted"));
    if (m_options.changesOnly) {
        measureToleranceChanges();
        measureEstimateWork();
        m_window = nullptr;
        return m_table.text();
    }
    measureMemory(residentBefore);
    measureRepaints();
    measureToleranceChanges();
    measureEstimateWork();
    measureObjects(m_options.size, QString());
    for (const QSize page : std::as_const(m_options.objectPages))
        measureObjects(page, ScanPicture::bitmap(m_options.folder, page));
    m_window = nullptr;

    return QStringLiteral("Ostrel view benchmark: scanned board v%1 (copper colours moved by up "
                          "to %2 levels a channel, tolerance %3), medians; files in %4\n"
                          "%5 cores; other work on the machine shows in the wall times\n")
               .arg(BoardPicture::version)
               .arg(ScanPicture::jitter)
               .arg(copperTolerance)
               .arg(m_options.folder)
               .arg(QThread::idealThreadCount()) +
           m_table.text();
}

void ViewBenchmark::measureLoading(const QString &path)
{
    progress(QStringLiteral("loading"));
    auto *open = control<QToolButton>("ToolButton1");
    QList<Sample> loader, window, settled;
    for (int run = 0; run < m_options.loads; ++run) {
        loader.append(timeHere([&] { (void)loadPicture(path); }));
        QElapsedTimer sinceClick;
        window.append(timeHere([&] {
            sinceClick.start();
            open->click();
            m_window->repaint();
        }));
        waitUntil([this] { return m_view->isSettled(); });
        Sample done;
        done.wall = double(sinceClick.nsecsElapsed()) / 1e9;
        settled.append(done);
    }
    const Figures loaderFigures = summarise(loader);
    const Figures windowFigures = summarise(window);
    m_table.addMeasurement(QStringLiteral("core loader (loadPicture)"), QString(), loaderFigures);
    m_table.addMeasurement(QStringLiteral("window: open, load, first paint"), QString(),
                           windowFigures,
                           QStringLiteral("opens fitted; the first paint samples the page while "
                                          "the reduced copies are made"));
    m_table.addMeasurement(QStringLiteral("window: open until every reduced copy is made"),
                           QString(), summarise(settled));
    m_table.addRatio(QStringLiteral("load + first paint / core loader"),
                     loaderFigures.wall > 0
                         ? std::optional<double>(windowFigures.wall / loaderFigures.wall)
                         : std::nullopt,
                     loadRatio);
}

void ViewBenchmark::measureMemory(qint64 residentBefore)
{
    const double accounted = double(m_view->content().extraBytes()) / double(m_pictureBytes);
    const double resident =
        double(residentKiB() - residentBefore) * 1024 / double(m_pictureBytes) - 1;
    m_table.addRatio(
        QStringLiteral("view memory / picture: reduced copies + overlay tiles"), accounted,
        memoryShare,
        QStringLiteral("%1 MB").arg(double(m_view->content().extraBytes()) / 1e6, 0, 'f', 1));
    m_table.addRatio(QStringLiteral("resident growth beyond the picture / picture"), resident,
                     memoryShare,
                     QStringLiteral("the whole process with the overlay on, colour tables and "
                                    "paint buffers included"));
}

ViewBenchmark::Repaints ViewBenchmark::timeRepaints()
{
    QScrollBar *across = m_area->horizontalScrollBar();
    QScrollBar *down = m_area->verticalScrollBar();
    const QPoint start(across->value(), down->value());
    QList<double> times, processor;
    for (int run = 0; run < m_options.repaints; ++run) {
        across->setValue(start.x() + (run % 5 - 2) * 37);
        down->setValue(start.y() + (run % 3 - 1) * 29);
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        const double before = threadMilliseconds();
        timer.start();
        m_view->repaint();
        times.append(double(timer.nsecsElapsed()) / 1e6);
        processor.append(threadMilliseconds() - before);
    }
    across->setValue(start.x());
    down->setValue(start.y());
    return {percentile(times, 0.5), percentile(times, 0.99), percentile(processor, 0.5)};
}

void ViewBenchmark::measureRepaints()
{
    m_table.addSection(QStringLiteral("repaints of the whole view, %1 per zoom and overlay state, "
                                      "panning between them: wall median / p99 (the window "
                                      "thread's processor time, median)")
                           .arg(m_options.repaints));
    WorstRepaints worst[2];
    const QPoint centre = m_area->viewport()->rect().center();
    m_area->fitToView();
    for (const double zoom : ZoomSteps::all()) {
        progress(QStringLiteral("repaints at zoom %1").arg(zoomText(zoom)));
        m_area->zoomAround(zoom, centre);
        QString row;
        for (const bool overlay : {false, true}) {
            setOverlay(overlay);
            const Repaints repaints = timeRepaints();
            worst[overlay ? 1 : 0].add(repaints, zoom);
            row += QStringLiteral("overlay %1: %2 / %3 (%4)   ")
                       .arg(QLatin1String(overlay ? "on " : "off"), milliseconds(repaints.median),
                            milliseconds(repaints.p99), milliseconds(repaints.processor));
        }
        m_table.addNote(QStringLiteral("zoom %1").arg(zoomText(zoom)), QString(), row.trimmed());
    }
    m_area->fitToView();
    worst[0].report(m_table, QStringLiteral("overlay off"));
    worst[1].report(m_table, QStringLiteral("overlay on"));
}

void ViewBenchmark::measureToleranceChanges()
{
    m_table.addSection(QStringLiteral("tolerance changes as a slider drag makes them, %1 per zoom, "
                                      "%2 ms apart: until the view shows each (median / max), and "
                                      "after the last until the whole page is labelled and counted")
                           .arg(m_options.changes)
                           .arg(dragIntervalMs));
    auto *list = control<QListView>("lstCl");
    auto *tolerance = control<QDoubleSpinBox>("spnTol");
    list->setCurrentIndex(list->model()->index(0, 0));
    setOverlay(true);
    const QPoint centre = m_area->viewport()->rect().center();
    double worst = 0;
    QString worstAt;
    for (const std::optional<double> zoom :
         {std::optional<double>(), std::optional<double>(1.0 / 16), std::optional<double>(0.25),
          std::optional<double>(1.0), std::optional<double>(4.0)}) {
        if (zoom)
            m_area->zoomAround(*zoom, centre);
        else
            m_area->fitToView();
        const QString where = zoom ? zoomText(*zoom) : QStringLiteral("fitted");
        progress(QStringLiteral("tolerance changes at zoom %1").arg(where));
        waitUntil([this] { return m_view->isSettled(); });
        QList<double> shown;
        QElapsedTimer sinceLast;
        for (int change = 0; change < m_options.changes; ++change) {
            QElapsedTimer timer;
            timer.start();
            tolerance->setValue(copperTolerance + 0.5 * (change + 1));
            waitUntil([this] { return m_view->content().isOverlayInViewCurrent(); });
            m_view->repaint();
            shown.append(double(timer.nsecsElapsed()) / 1e6);
            sinceLast.start();
            waitUntil([&] { return timer.elapsed() >= dragIntervalMs; });
        }
        waitUntil([this] { return m_view->isSettled(); });
        if (qEnvironmentVariableIsSet("OSTREL_DEBUG_CHANGES"))
            for (double t : shown)
                std::fprintf(stderr, " %.1f", t);
        const double whole = double(sinceLast.nsecsElapsed()) / 1e6;
        const double median = percentile(shown, 0.5);
        if (median > worst) {
            worst = median;
            worstAt = where;
        }
        m_table.addNote(QStringLiteral("zoom %1").arg(where), QString(),
                        QStringLiteral("shown %1 / %2, whole page %3")
                            .arg(milliseconds(median), milliseconds(percentile(shown, 1)),
                                 milliseconds(whole)));
        tolerance->setValue(copperTolerance);
    }
    waitUntil([this] { return m_view->isSettled(); });
    m_table.addRatio(QStringLiteral("overlay update / 50 ms, worst zoom (median)"),
                     worst / overlayUpdateMs, 1,
                     QStringLiteral("%1 at zoom %2").arg(milliseconds(worst), worstAt));
}

// What a tolerance change costs the view's workers before the exact tiles, on one thread: the
// estimates of the whole page at each sample step, from pixels gathered across the picture and
// looked up in a new matcher's table (as before the samples were indexed), and from the indexed
// samples (the indexing itself is done once per picture and step).
void ViewBenchmark::measureEstimateWork()
{
    m_table.addSection(QStringLiteral("estimates of the whole page after a tolerance change, one "
                                      "thread's processor time, median of 5: gathered pixels "
                                      "(before) and indexed samples (after)"));
    const QImage &picture = m_window->picture();
    // Only read: the level's pointer is writable for the pyramid's own copies.
    const PicturePyramid::Level level{const_cast<uchar *>(picture.constBits()),
                                      picture.bytesPerLine(), picture.width(), picture.height()};
    const QSize grid = CopperTile::gridOf(picture.size());
    QList<PickedColour> colours;
    for (const TraceColour colour : BoardPicture::copperColours())
        colours.append({colour, copperTolerance});
    for (const int step : {4, 8, 16, 32}) {
        double indexing = threadMilliseconds();
        const SampledColours samples(level, step);
        indexing = threadMilliseconds() - indexing;
        QList<double> before, after;
        for (int run = 0; run < 5; ++run) {
            colours[0].tolerance = copperTolerance + 0.5 * (run + 1);
            for (const bool indexed : {false, true}) {
                const double start = threadMilliseconds();
                const ColourMatcher matcher(colours);
                const std::vector<std::uint32_t> labels =
                    indexed ? samples.colourLabels(matcher) : std::vector<std::uint32_t>();
                const SampledLabels sampled{samples, labels};
                for (int row = 0; row < grid.height(); ++row)
                    (void)makeCopperTiles(level, row * grid.width(), grid.width(), matcher, 0, step,
                                          indexed ? &sampled : nullptr);
                (indexed ? after : before).append(threadMilliseconds() - start);
            }
        }
        const double beforeMs = percentile(before, 0.5), afterMs = percentile(after, 0.5);
        m_table.addRatio(QStringLiteral("step %1: indexed / gathered").arg(step),
                         beforeMs > 0 ? std::optional<double>(afterMs / beforeMs) : std::nullopt,
                         std::nullopt,
                         QStringLiteral("%1 -> %2; %3 colours indexed once in %4, %5 MB")
                             .arg(milliseconds(beforeMs), milliseconds(afterMs))
                             .arg(samples.colours().size())
                             .arg(milliseconds(indexing))
                             .arg(double(samples.bytes()) / 1e6, 0, 'f', 1));
    }
}

void ViewBenchmark::setObjectsShown(bool shown)
{
    auto *button = control<QToolButton>("btnObjects");
    if (button->isChecked() != shown)
        button->click();
    waitUntil([this] { return m_view->isSettled(); });
}

void ViewBenchmark::measureObjects(QSize page, const QString &path)
{
    const int dotsPerInch = qRound(600.0 * page.width() / BoardPicture::a4At600Dpi.width());
    progress(QStringLiteral("objects at %1 dpi").arg(dotsPerInch));
    setObjectsShown(false);
    setOverlay(false);
    if (!path.isEmpty()) {
        m_window->openFileName = [path](const QString &) { return path; };
        control<QToolButton>("ToolButton1")->click();
        waitUntil([this] { return m_view->isSettled(); });
    }
    for (const char *box : {"edtx", "edty"})
        control<QLineEdit>(box)->setText(QString::number(dotsPerInch));
    const qint64 pictureBytes = qint64(page.width()) * page.height() * 3;
    m_table.addSection(QStringLiteral("objects over the %1x%2 scanned page at %3 dpi (%4 MB): "
                                      "recognised while the fitted view is panned every %5 ms, "
                                      "then %6 repaints per zoom: wall median / p99 (the window "
                                      "thread's processor time, median)")
                           .arg(page.width())
                           .arg(page.height())
                           .arg(dotsPerInch)
                           .arg(double(pictureBytes) / 1e6, 0, 'f', 0)
                           .arg(panIntervalMs)
                           .arg(m_options.repaints));

    m_area->fitToView();
    QScrollBar *down = m_area->verticalScrollBar();
    const int top = down->value();
    const qint64 residentBefore = residentKiB();
    QList<double> whileRecognising;
    QElapsedTimer sinceShown;
    sinceShown.start();
    control<QToolButton>("btnObjects")->click();
    for (int pan = 0; !m_view->isSettled(); ++pan) {
        QElapsedTimer paced;
        paced.start();
        down->setValue(top + (pan % 3 - 1) * 29);
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        m_view->repaint();
        whileRecognising.append(double(timer.nsecsElapsed()) / 1e6);
        waitUntil([&] { return paced.elapsed() >= panIntervalMs || m_view->isSettled(); });
    }
    const double recognised = double(sinceShown.nsecsElapsed()) / 1e9;
    down->setValue(top);
    const std::shared_ptr<const ObjectIndex> objects = m_view->objectRecognition().objects();
    if (!objects) {
        m_table.addNote(QStringLiteral("recognition"), QString(), QStringLiteral("no objects"));
        return;
    }
    m_table.addNote(QStringLiteral("recognised and shown"), QString(),
                    QStringLiteral("%1 s: %2 track segments, %3 pads, %4 vias")
                        .arg(recognised, 0, 'f', 2)
                        .arg(objects->tracks().size())
                        .arg(qsizetype(objects->pads().size()) - objects->viaCount())
                        .arg(objects->viaCount()));
    m_table.addNote(QStringLiteral("repaints meanwhile"), QString(),
                    QStringLiteral("%1 / %2 over %3 repaints")
                        .arg(milliseconds(percentile(whileRecognising, 0.5)),
                             milliseconds(percentile(whileRecognising, 0.99)))
                        .arg(whileRecognising.size()));
    m_table.addRatio(QStringLiteral("objects and their index / picture"),
                     double(objects->bytes()) / double(pictureBytes), std::nullopt,
                     QStringLiteral("%1 MB; resident growth with them shown %2 MB")
                         .arg(double(objects->bytes()) / 1e6, 0, 'f', 1)
                         .arg(double(residentKiB() - residentBefore) * 1024 / 1e6, 0, 'f', 1));

    WorstRepaints worst;
    // The first paint at each zoom, the window thread's own processor time: the worst one.
    double worstFirst = 0, worstFirstWall = 0;
    QString worstFirstAt;
    const QPoint centre = m_area->viewport()->rect().center();
    for (const double zoom : ZoomSteps::all()) {
        progress(QStringLiteral("repaints with objects at zoom %1").arg(zoomText(zoom)));
        m_area->zoomAround(zoom, centre);
        // The first paint at a zoom marks every tile in view; the repaints after it mark only
        // what panning brings into view.
        QElapsedTimer first;
        const double processorBefore = threadMilliseconds();
        first.start();
        m_view->repaint();
        const double firstPaint = double(first.nsecsElapsed()) / 1e6;
        const double firstProcessor = threadMilliseconds() - processorBefore;
        waitUntil([this] { return m_view->isSettled(); });
        const Repaints repaints = timeRepaints();
        worst.add(repaints, zoom);
        if (firstProcessor > worstFirst) {
            worstFirst = firstProcessor;
            worstFirstWall = firstPaint;
            worstFirstAt = zoomText(zoom);
        }
        m_table.addNote(QStringLiteral("zoom %1").arg(zoomText(zoom)), QString(),
                        QStringLiteral("objects on: %1 / %2 (%3), first paint %4 (%5)")
                            .arg(milliseconds(repaints.median), milliseconds(repaints.p99),
                                 milliseconds(repaints.processor), milliseconds(firstPaint),
                                 milliseconds(firstProcessor)));
    }
    m_area->fitToView();
    worst.report(m_table, QStringLiteral("objects on, %1 dpi").arg(dotsPerInch));
    m_table.addRatio(
        QStringLiteral("first paint at a zoom, processor time / 33 ms, worst zoom, objects on"),
        worstFirst / repaintP99Ms, 1,
        QStringLiteral("%1 at zoom %2 (wall %3)")
            .arg(milliseconds(worstFirst), worstFirstAt, milliseconds(worstFirstWall)));
    setObjectsShown(false);
}
