#pragma once

#include "PicturePyramid.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QThreadPool>
#include <QTimer>
#include <atomic>

// What the picture view draws from, made on worker threads so that the view never waits: the
// pyramid of reduced copies, made once per picture, the part in view first.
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

    // The part of the picture in view, so that it is made first.
    void setViewArea(QRect pictureArea);

    // See ViewRenderer::render.
    void render(double zoom, QRect area, QImage &target) const;

    // Everything the view shows is made: the whole pyramid.
    bool isSettled() const;
    // Memory held beyond the picture itself.
    qsizetype extraBytes() const;

signals:
    // Part of the picture (in picture pixels) looks different now.
    void changed(QRect pictureArea);

private:
    void startPyramid();
    void stripMade(int epoch, int strip);
    void noteChange(QRect pictureArea);

    QThreadPool m_pool;
    const QImage *m_picture = nullptr;
    PicturePyramid m_pyramid;
    std::atomic<int> m_epoch = 0; // of the pyramid being made; workers of older ones stop

    QRect m_viewArea;
    QRect m_changed; // not yet reported
    QTimer m_changeTimer;
};
