#pragma once

#include "CopperOverlay.h"
#include "CopperPass.h"
#include "PicturePyramid.h"
#include "colour/CopperPicks.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QThreadPool>
#include <QTimer>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// What the picture view draws from, made on worker threads so that the view never waits: the
// pyramid of reduced copies, made once per picture, and the copper overlay, made again for
// every change of the colour list, the item shown or the picture, the part in view first.
class ZoomedPicture : public QObject
{
    Q_OBJECT

public:
    explicit ZoomedPicture(QObject *parent = nullptr);
    ~ZoomedPicture() override;

    // The Format_BGR888 picture to show, or none. It must not change until stopWork or the
    // next setPicture, which both stop the workers first.
    void setPicture(const QImage *picture);
    // Returns when no worker reads the picture any more.
    void stopWork();

    void setPicks(const CopperPicks &picks);
    // -1 shows the copper of every item, k that of list item k alone.
    void setShownItem(int item);
    void setOverlayShown(bool shown);
    void setRestDimmed(bool dimmed);
    // The part of the picture in view and the zoom it is seen at, so that it is made first.
    void setViewArea(QRect pictureArea, double zoom);

    // See ViewRenderer::render.
    void render(double zoom, QRect area, QImage &target) const;

    // Everything the view shows is made: the whole pyramid and, while shown, the whole overlay.
    bool isSettled() const;
    // The overlay in view shows the latest colours and item (some tiles may be estimates).
    bool isOverlayInViewCurrent() const;
    // Memory held beyond the picture itself.
    qsizetype extraBytes() const;

signals:
    // Part of the picture (in picture pixels) looks different now.
    void changed(QRect pictureArea);
    // Pixels of the picture the overlay marks, once counted; -1 when not known.
    void copperCounted(qint64 pixels);

private:
    void startPyramid();
    void stripMade(int epoch, int strip);
    void startPass();
    void runPass(const std::shared_ptr<CopperPass> &pass, bool urgentOnly);
    void runJobs(const std::shared_ptr<CopperPass> &pass, bool urgentOnly);
    void startUrgentWorkers();
    void tilesMade(int generation, const std::vector<std::shared_ptr<const CopperTile>> &tiles);
    void reportCount();
    int sampleStep() const;
    // Indexes the samples of the step on a worker, unless done or under way.
    void startSampling(int step);
    void noteChange(QRect pictureArea);
    void handOver();
    void takeOver() const;

    QThreadPool m_urgentPool;     // what the view shows now, at the window's priority
    QThreadPool m_backgroundPool; // the rest, giving way to the window and the urgent work
    const QImage *m_picture = nullptr;
    PicturePyramid m_pyramid;
    std::atomic<int> m_epoch = 0; // of the pyramid being made; workers of older ones stop
    mutable std::atomic<unsigned> m_handOvers = 0;

    CopperOverlay m_overlay;
    CopperPicks m_picks;
    int m_shownItem = -1;
    bool m_overlayShown = false;
    bool m_restDimmed = false;
    bool m_overlayStale = true; // the tiles do not follow the latest colours, item or picture
    int m_generation = 0;
    std::shared_ptr<CopperPass> m_pass;
    std::atomic<int> m_urgentWorkers = 0;        // running or queued for the pass
    std::optional<std::vector<qint64>> m_counts; // pixels per label for m_countedPicks
    CopperPicks m_countedPicks;
    CopperPass::Samples m_samples; // of the steps the view has been seen at
    std::array<bool, PicturePyramid::levelCount> m_sampling{};

    QRect m_viewArea;
    double m_zoom = 1;
    QRect m_changed; // not yet reported
    QTimer m_changeTimer;
};
