#pragma once

#include "Measurement.h"
#include "ReportTable.h"

#include <QList>
#include <QSize>
#include <QString>
#include <functional>

class PictureScrollArea;
class PictureView;
class TOslFrmMain;

// Drives the real window offscreen on a scanned page: loading and first paint against the core
// loader, repaints at every zoom with the copper overlay off and on, how soon the view shows a
// tolerance change, and the memory the view adds to the picture.
class ViewBenchmark
{
public:
    struct Options
    {
        QString folder;
        QSize size;
        int loads = 5;      // of the picture, each timed with the loader alone too
        int repaints = 100; // per zoom, with the overlay off and on
        int changes = 7;    // of the tolerance, per zoom
    };

    explicit ViewBenchmark(Options options) : m_options(std::move(options)) {}

    QString run();

private:
    void measureLoading(const QString &path);
    void measureRepaints();
    void measureToleranceChanges();
    void measureMemory(qint64 residentBefore);
    void waitUntil(const std::function<bool()> &done);
    void setOverlay(bool shown);
    template <class T> T *control(const char *name) const;

    Options m_options;
    ReportTable m_table;
    TOslFrmMain *m_window = nullptr;
    PictureView *m_view = nullptr;
    PictureScrollArea *m_area = nullptr;
    qint64 m_pictureBytes = 0;
};
