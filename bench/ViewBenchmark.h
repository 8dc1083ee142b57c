#pragma once

#include "Measurement.h"
#include "ReportTable.h"

#include <QList>
#include <QSize>
#include <QString>
#include <functional>

class PictureScrollArea;
class PictureView;
class MainWindow;

// Drives the real window offscreen on a scanned page: loading and first paint against the core
// loader, repaints at every zoom with the copper overlay off and on, how soon the view shows a
// tolerance change, and the memory the view adds to the picture; then the recognised objects
// shown over that page and over a page at 600 dpi: how long they take, repaints while they are
// recognised and at every zoom once they are shown, and the memory they hold.
class ViewBenchmark
{
public:
    struct Options
    {
        QString folder;
        QSize size;
        int loads = 5;            // of the picture, each timed with the loader alone too
        int repaints = 100;       // per zoom, with the overlay off and on
        int changes = 7;          // of the tolerance, per zoom
        bool changesOnly = false; // one load, then the tolerance changes alone
        // Pages the objects are shown over besides the first, at 600 dpi: A4 sizes.
        QList<QSize> objectPages;
    };

    explicit ViewBenchmark(Options options) : m_options(std::move(options)) {}

    QString run();

private:
    // Repaints of the whole view at the zoom it has, panning a little between them, in
    // milliseconds: wall median and p99, and the window thread's processor time, median.
    struct Repaints
    {
        double median = 0;
        double p99 = 0;
        double processor = 0;
    };
    class WorstRepaints;

    void measureLoading(const QString &path);
    void measureRepaints();
    void measureToleranceChanges();
    void measureEstimateWork();
    void measureMemory(qint64 residentBefore);
    void measureObjects(QSize page, const QString &path);
    Repaints timeRepaints();
    void setObjectsShown(bool shown);
    void waitUntil(const std::function<bool()> &done);
    void setOverlay(bool shown);
    template <class T> T *control(const char *name) const;

    Options m_options;
    ReportTable m_table;
    MainWindow *m_window = nullptr;
    PictureView *m_view = nullptr;
    PictureScrollArea *m_area = nullptr;
    qint64 m_pictureBytes = 0;
};
