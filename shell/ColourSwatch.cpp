#include "ColourSwatch.h"

#include <QPainter>
#include <algorithm>

void ColourSwatch::setColour(TraceColour colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void ColourSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(redOf(m_colour), greenOf(m_colour), blueOf(m_colour)));
    const qreal radius = std::min(width(), height()) / 8.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}
