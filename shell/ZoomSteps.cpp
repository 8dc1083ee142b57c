#include "ZoomSteps.h"

#include <QWidget>
#include <algorithm>
#include <array>

namespace {

constexpr std::array<double, 21> steps = {1.0 / 32, 3.0 / 64, 1.0 / 16, 3.0 / 32, 1.0 / 8, 3.0 / 16,
                                          1.0 / 4,  3.0 / 8,  1.0 / 2,  3.0 / 4,  1,       1.5,
                                          2,        3,        4,        6,        8,       12,
                                          16,       24,       32};

// A zoom this close to a step counts as the step, so that a fitted zoom a hair away from one
// does not make a step that changes nothing visible.
constexpr double closeEnough = 1.0 + 1e-6;

} // namespace

namespace ZoomSteps {

QList<double> all()
{
    return QList<double>(steps.begin(), steps.end());
}

double stepIn(double zoom)
{
    const auto next = std::find_if(steps.begin(), steps.end(),
                                   [zoom](double step) { return step > zoom * closeEnough; });
    return next == steps.end() ? zoom : *next;
}

double stepOut(double zoom)
{
    const auto next = std::find_if(steps.rbegin(), steps.rend(),
                                   [zoom](double step) { return step * closeEnough < zoom; });
    return next == steps.rend() ? zoom : *next;
}

double fit(QSize picture, QSize view)
{
    if (picture.isEmpty() || view.isEmpty())
        return 1;
    const double zoom =
        std::min(double(view.width()) / picture.width(), double(view.height()) / picture.height());
    return bounded(zoom, picture);
}

double bounded(double zoom, QSize picture)
{
    const int longest = std::max({picture.width(), picture.height(), 1});
    const double widest = double(QWIDGETSIZE_MAX) / longest;
    return std::clamp(zoom, minimum, std::max(minimum, std::min(maximum, widest)));
}

} // namespace ZoomSteps
