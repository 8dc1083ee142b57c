#include "PictureView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QtMath>

namespace {

QPoint pixelAt(const QMouseEvent *event)
{
    const QPointF position = event->position();
    return {qFloor(position.x()), qFloor(position.y())};
}

} // namespace

PictureView::PictureView(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    // Every exposed pixel is painted from the picture; nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(0, 0);
}

void PictureView::setPicture(const QImage *picture)
{
    m_picture = picture;
    pictureChanged();
}

void PictureView::pictureChanged()
{
    const QSize size = m_picture ? m_picture->size() : QSize(0, 0);
    setFixedSize(size);
    update();
}

void PictureView::paintEvent(QPaintEvent *event)
{
    if (!m_picture || m_picture->isNull())
        return;
    QPainter painter(this);
    for (const QRect &exposed : event->region()) {
        const QRect area = exposed & m_picture->rect();
        if (!area.isEmpty())
            painter.drawImage(area.topLeft(), *m_picture, area);
    }
}

bool PictureView::contains(QPoint pixel) const
{
    return m_picture && m_picture->rect().contains(pixel);
}

void PictureView::mouseMoveEvent(QMouseEvent *event)
{
    // While a button is held the pointer may leave the picture; there is no pixel to read then.
    const QPoint pixel = pixelAt(event);
    if (contains(pixel))
        emit pointerMoved(pixel);
}

void PictureView::mousePressEvent(QMouseEvent *event)
{
    const QPoint pixel = pixelAt(event);
    if (contains(pixel))
        emit pressed(pixel, event->button(), event->modifiers());
}
