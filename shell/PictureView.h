#pragma once

#include "ObjectPainter.h"
#include "ObjectRecognition.h"
#include "ZoomedPicture.h"
#include "colour/CopperPicks.h"

#include <QImage>
#include <QWidget>
#include <memory>

struct NetCopper;

// Image1: shows the window's picture at a zoom, the widget being the zoomed picture's size, with
// the copper overlay and the recognised objects over it, and reports the pointer in picture
// pixels.
class PictureView : public QWidget
{
    Q_OBJECT

public:
    explicit PictureView(QWidget *parent = nullptr);

    // The picture stays owned by the caller and must outlive the view or be replaced first.
    void setPicture(const QImage *picture);
    // Call before the picture's pixels change or it is replaced: stops the work that reads it.
    void pictureAboutToChange();
    // Call after the picture's pixels or size changed (load, mirror).
    void pictureChanged();

    QSize pictureSize() const { return m_picture ? m_picture->size() : QSize(); }
    double zoom() const { return m_zoom; }
    // Resizes the view to the picture at this zoom, kept within ZoomSteps' range.
    void setZoom(double zoom);
    // The picture pixel shown at a point of the view (outside the picture for points beside it).
    QPoint pixelAt(QPointF position) const;

    void setCopperColours(const QList<PickedColour> &colours);
    // The colours that are not copper, and the specks left out (see CopperPicks).
    void setBackgroundPicks(const QList<TraceColour> &background, std::int64_t despecklePixels);
    // -1 shows the copper of every list item, k that of item k alone.
    void setShownItem(int item);
    void setOverlayShown(bool shown);
    void setRestDimmed(bool dimmed);
    // Objects are recognised, and drawn, only while shown.
    void setObjectsShown(bool shown);
    // The resolution objects are recognised at; 0 when there is none.
    void setObjectDotsPerInch(int dotsPerInch);
    // The copper of one net drawn lit over the rest, on both sides; null for none.
    void setNetHighlight(std::shared_ptr<const NetCopper> net);
    const std::shared_ptr<const NetCopper> &netHighlight() const { return m_net; }
    // Everything shown is made (see ZoomedPicture::isSettled), the objects recognised.
    bool isSettled() const;
    const ZoomedPicture &content() const { return m_content; }
    const ObjectRecognition &objectRecognition() const { return m_recognition; }

signals:
    void pointerMoved(QPoint pixel);
    void pressed(QPoint pixel, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    // Pixels the overlay marks, or -1 while not known or not shown.
    void copperCounted(qint64 pixels);
    // The state of the recognition or the objects changed (see objectRecognition()).
    void objectsChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool contains(QPoint pixel) const;
    QSize zoomedSize() const;
    QRect viewRectOf(QRect pictureArea) const;
    void reportViewArea();
    void paintNet(double zoom, QRect area, QImage &target) const;

    const QImage *m_picture = nullptr;
    double m_zoom = 1;
    ZoomedPicture m_content;
    ObjectRecognition m_recognition;
    ObjectPainter m_objectPainter;
    bool m_objectsShown = false;
    std::shared_ptr<const NetCopper> m_net;
    QImage m_buffer; // one paint's pixels, kept between paints
    CopperPicks m_picks;
};
