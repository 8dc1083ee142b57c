#include "PictureScrollArea.h"

#include "PictureView.h"
#include "ZoomSteps.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

namespace {

constexpr int notch = 120; // wheel angle per step, in eighths of a degree

// The integer offset of the view nearest `wanted` that keeps the view pixel at `anchor` on
// picture pixel `pixel`, if one does (zoomed in, one always does).
int anchoredOffset(double wanted, int anchor, int pixel, double zoom)
{
    // View pixel anchor - offset shows picture pixel floor((anchor - offset + 0.5) / zoom).
    const double lowest = anchor + 0.5 - (pixel + 1) * zoom; // exclusive
    const double highest = anchor + 0.5 - pixel * zoom;
    const double nearest = std::round(wanted);
    if (nearest > lowest && nearest <= highest)
        return int(nearest);
    const double inside = nearest <= lowest ? std::floor(lowest) + 1 : std::floor(highest);
    return inside > lowest && inside <= highest ? int(inside) : int(nearest);
}

} // namespace

PictureScrollArea::PictureScrollArea(QWidget *parent) : QScrollArea(parent)
{
    setAlignment(Qt::AlignCenter);
}

void PictureScrollArea::setPictureView(PictureView *view)
{
    m_view = view;
    setWidget(view);
    view->installEventFilter(this);
}

void PictureScrollArea::zoomIn()
{
    zoomAround(ZoomSteps::stepIn(m_view->zoom()), viewport()->rect().center());
}

void PictureScrollArea::zoomOut()
{
    zoomAround(ZoomSteps::stepOut(m_view->zoom()), viewport()->rect().center());
}

void PictureScrollArea::fitToView()
{
    // The view is then smaller than the viewport in both directions, so it sits centred.
    applyZoom(ZoomSteps::fit(m_view->pictureSize(), maximumViewportSize()),
              viewport()->rect().center());
    m_fitted = true;
}

void PictureScrollArea::showActualSize()
{
    zoomAround(1, viewport()->rect().center());
}

void PictureScrollArea::zoomAround(double zoom, QPoint anchor)
{
    m_fitted = false;
    applyZoom(zoom, anchor);
}

void PictureScrollArea::applyZoom(double zoom, QPoint anchor)
{
    const double before = m_view->zoom();
    const QPoint offset = m_view->pos();
    // The picture position under the anchor's pixel centre, and its pixel.
    const QPointF position = (QPointF(anchor - offset) + QPointF(0.5, 0.5)) / before;
    const QPoint pixel = m_view->pixelAt(anchor - offset);

    m_view->setZoom(zoom);
    const double after = m_view->zoom();
    const double wantedX = anchor.x() + 0.5 - position.x() * after;
    const double wantedY = anchor.y() + 0.5 - position.y() * after;
    // The scroll bars show -offset; a view smaller than the viewport keeps its centred place.
    horizontalScrollBar()->setValue(-anchoredOffset(wantedX, anchor.x(), pixel.x(), after));
    verticalScrollBar()->setValue(-anchoredOffset(wantedY, anchor.y(), pixel.y(), after));
    if (after != before)
        emit zoomChanged(after);
}

void PictureScrollArea::wheelEvent(QWheelEvent *event)
{
    // Beside a view smaller than the viewport.
    if (m_view && event->modifiers().testFlag(Qt::ControlModifier))
        wheelZoom(event, event->position().toPoint());
    else
        QScrollArea::wheelEvent(event);
}

void PictureScrollArea::wheelZoom(QWheelEvent *event, QPoint anchor)
{
    event->accept();
    m_wheelAngle += event->angleDelta().y();
    while (std::abs(m_wheelAngle) >= notch) {
        const bool in = m_wheelAngle > 0;
        m_wheelAngle -= in ? notch : -notch;
        const double zoom =
            in ? ZoomSteps::stepIn(m_view->zoom()) : ZoomSteps::stepOut(m_view->zoom());
        zoomAround(zoom, anchor);
    }
}

void PictureScrollArea::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    if (m_fitted && m_view)
        fitToView();
}

bool PictureScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers().testFlag(Qt::ControlModifier)) {
            wheelZoom(wheel, m_view->mapToParent(wheel->position().toPoint()));
            return true;
        }
    }
    if (watched == m_view && panEvent(event))
        return true;
    return QScrollArea::eventFilter(watched, event);
}

bool PictureScrollArea::panEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::MiddleButton)
            return false;
        m_panning = true;
        m_panFrom = mouse->globalPosition().toPoint();
        m_panStart = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
        m_view->setCursor(Qt::ClosedHandCursor);
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_panning)
            return false;
        const QPoint moved =
            static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - m_panFrom;
        horizontalScrollBar()->setValue(m_panStart.x() - moved.x());
        verticalScrollBar()->setValue(m_panStart.y() - moved.y());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_panning || static_cast<QMouseEvent *>(event)->button() != Qt::MiddleButton)
            return false;
        m_panning = false;
        m_view->unsetCursor();
        return true;
    }
    default:
        return false;
    }
}
