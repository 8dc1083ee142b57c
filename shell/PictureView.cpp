#include "PictureView.h"

#include "ZoomSteps.h"
#include "sides/NetLookup.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QtMath>

PictureView::PictureView(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    // Every exposed pixel is painted from the picture; nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(0, 0);
    connect(&m_content, &ZoomedPicture::changed, this,
            [this](QRect pictureArea) { update(viewRectOf(pictureArea)); });
    connect(&m_content, &ZoomedPicture::copperCounted, this, &PictureView::copperCounted);
    connect(&m_recognition, &ObjectRecognition::changed, this, [this] {
        if (!m_recognition.objects())
            m_objectPainter.forget();
        if (m_objectsShown)
            update();
        emit objectsChanged();
    });
}

void PictureView::setPicture(const QImage *picture)
{
    pictureAboutToChange();
    m_picture = picture;
    m_recognition.setPicture(picture);
    pictureChanged();
}

void PictureView::pictureAboutToChange()
{
    m_content.stopWork();
    m_recognition.pictureAboutToChange();
}

void PictureView::pictureChanged()
{
    m_recognition.pictureChanged();
    m_content.setPicture(m_picture);
    setZoom(m_zoom);
    update();
}

void PictureView::setZoom(double zoom)
{
    m_zoom = m_picture ? ZoomSteps::bounded(zoom, m_picture->size()) : zoom;
    setFixedSize(zoomedSize());
    reportViewArea();
    update();
}

QSize PictureView::zoomedSize() const
{
    if (!m_picture || m_picture->isNull())
        return QSize(0, 0);
    return QSize(std::max(1, qRound(m_picture->width() * m_zoom)),
                 std::max(1, qRound(m_picture->height() * m_zoom)));
}

QPoint PictureView::pixelAt(QPointF position) const
{
    // The pixel drawn at the view pixel under the point: the one at that view pixel's centre.
    return {qFloor((qFloor(position.x()) + 0.5) / m_zoom),
            qFloor((qFloor(position.y()) + 0.5) / m_zoom)};
}

QRect PictureView::viewRectOf(QRect pictureArea) const
{
    // One view pixel more on each side: reduced pixels blend their neighbours.
    return QRect(
        QPoint(qFloor(pictureArea.left() * m_zoom) - 1, qFloor(pictureArea.top() * m_zoom) - 1),
        QPoint(qCeil((pictureArea.right() + 1) * m_zoom) + 1,
               qCeil((pictureArea.bottom() + 1) * m_zoom) + 1));
}

void PictureView::setCopperColours(const QList<PickedColour> &colours)
{
    m_picks.colours = colours;
    m_content.setPicks(m_picks);
    m_recognition.setPicks(m_picks);
}

void PictureView::setBackgroundPicks(const QList<TraceColour> &background,
                                     std::int64_t despecklePixels)
{
    m_picks.background = background;
    m_picks.despecklePixels = despecklePixels;
    m_content.setPicks(m_picks);
    m_recognition.setPicks(m_picks);
}

void PictureView::setShownItem(int item)
{
    m_content.setShownItem(item);
}

void PictureView::setOverlayShown(bool shown)
{
    m_content.setOverlayShown(shown);
}

void PictureView::setRestDimmed(bool dimmed)
{
    m_content.setRestDimmed(dimmed);
}

void PictureView::setObjectsShown(bool shown)
{
    if (shown == m_objectsShown)
        return;
    m_objectsShown = shown;
    m_recognition.setActive(shown);
    if (!shown)
        m_objectPainter.forget();
    update();
}

void PictureView::setObjectDotsPerInch(int dotsPerInch)
{
    m_recognition.setDotsPerInch(dotsPerInch);
}

bool PictureView::isSettled() const
{
    return m_content.isSettled() && m_recognition.state() != ObjectRecognition::State::Working;
}

void PictureView::paintEvent(QPaintEvent *event)
{
    if (!m_picture || m_picture->isNull())
        return;
    QPainter painter(this);
    const std::shared_ptr<const ObjectIndex> objects =
        m_objectsShown ? m_recognition.objects() : nullptr;
    for (const QRect &exposed : event->region()) {
        const QRect area = exposed & rect();
        if (area.isEmpty())
            continue;
        if (m_buffer.width() < area.width() || m_buffer.height() < area.height())
            m_buffer = QImage(std::max(m_buffer.width(), area.width()),
                              std::max(m_buffer.height(), area.height()), QImage::Format_RGB32);
        m_content.render(m_zoom, area, m_buffer);
        if (objects)
            m_objectPainter.paint(objects, m_zoom, area, m_buffer);
        if (m_net)
            paintNet(m_zoom, area, m_buffer);
        painter.drawImage(area.topLeft(), m_buffer, QRect(QPoint(0, 0), area.size()));
    }
}

void PictureView::setNetHighlight(std::shared_ptr<const NetCopper> net)
{
    m_net = std::move(net);
    update();
}

void PictureView::paintNet(double zoom, QRect area, QImage &target) const
{
    // Each side in a light colour of its own, over the picture and the objects.
    const QColor topLight(255, 220, 0, 190), bottomLight(0, 220, 255, 190);
    QPainter painter(&target);
    painter.setClipRect(QRect(QPoint(0, 0), area.size()));
    painter.setPen(Qt::NoPen);
    const QTransform view =
        QTransform::fromScale(zoom, zoom) * QTransform::fromTranslate(-area.x(), -area.y());
    painter.setTransform(m_net->bottomToTop * view);
    painter.setBrush(bottomLight);
    painter.drawRects(m_net->bottom.data(), int(m_net->bottom.size()));
    painter.setTransform(view);
    painter.setBrush(topLight);
    painter.drawRects(m_net->top.data(), int(m_net->top.size()));
}

bool PictureView::contains(QPoint pixel) const
{
    return m_picture && m_picture->rect().contains(pixel);
}

void PictureView::mouseMoveEvent(QMouseEvent *event)
{
    // While a button is held the pointer may leave the picture; there is no pixel to read then.
    const QPoint pixel = pixelAt(event->position());
    if (contains(pixel))
        emit pointerMoved(pixel);
}

void PictureView::mousePressEvent(QMouseEvent *event)
{
    const QPoint pixel = pixelAt(event->position());
    if (contains(pixel))
        emit pressed(pixel, event->button(), event->modifiers());
}

void PictureView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    reportViewArea();
}

void PictureView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    reportViewArea();
}

void PictureView::reportViewArea()
{
    if (!m_picture || !parentWidget())
        return;
    // The part of the view inside its parent (the scroll area's viewport), in picture pixels.
    const QRect shown = QRect(mapFromParent(QPoint(0, 0)), parentWidget()->size()) & rect();
    if (shown.isEmpty())
        return;
    const QPoint topLeft = pixelAt(shown.topLeft());
    const QPoint bottomRight = pixelAt(shown.bottomRight());
    m_content.setViewArea(QRect(topLeft, bottomRight) & m_picture->rect(), m_zoom);
}
