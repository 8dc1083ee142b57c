#pragma once

#include "colour/TraceColour.h"

#include <QWidget>

// A rounded rectangle without outline, filled with one colour: the colour under the pointer.
class ColourSwatch : public QWidget
{
public:
    using QWidget::QWidget;

    TraceColour colour() const { return m_colour; }
    void setColour(TraceColour colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TraceColour m_colour = 0xFFFFFF;
};
