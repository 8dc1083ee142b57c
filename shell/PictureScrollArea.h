#pragma once

#include <QPoint>
#include <QScrollArea>

class PictureView;

// ScrollBox1: scrolls the picture view and zooms it. Ctrl + wheel zooms around the pointer,
// the wheel and the scroll bars pan, and so does dragging with the middle button. A fitted
// view stays fitted when the area is resized, until the zoom is changed otherwise.
class PictureScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit PictureScrollArea(QWidget *parent = nullptr);

    void setPictureView(PictureView *view);

    void zoomIn();
    void zoomOut();
    void fitToView();
    void showActualSize();
    // Zooms keeping the picture pixel at `anchor` (a point of the viewport) under it, as far as
    // the scroll range allows.
    void zoomAround(double zoom, QPoint anchor);

signals:
    void zoomChanged(double zoom);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyZoom(double zoom, QPoint anchor);
    bool panEvent(QEvent *event);
    void wheelZoom(QWheelEvent *event, QPoint anchor);

    PictureView *m_view = nullptr;
    bool m_fitted = false;
    bool m_panning = false;
    QPoint m_panFrom;     // global position where the drag began
    QPoint m_panStart;    // scroll bar values then
    int m_wheelAngle = 0; // Ctrl + wheel turned less than a notch so far
};
