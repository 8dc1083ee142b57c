#pragma once

#include <QList>
#include <QSize>

// The zoom factors the view steps through: powers of two and one and a half times them, from
// 1/32 to 32.
namespace ZoomSteps {

constexpr double minimum = 1.0 / 32;
constexpr double maximum = 32;

// Every step, smallest first.
QList<double> all();

// The next step above (below) the zoom; the zoom itself when there is none.
double stepIn(double zoom);
double stepOut(double zoom);

// The zoom that shows the whole picture in the view, within the steps' range.
double fit(QSize picture, QSize view);

// The zoom kept within the range, and low enough that the zoomed picture stays within a
// widget's size limit.
double bounded(double zoom, QSize picture);

} // namespace ZoomSteps
