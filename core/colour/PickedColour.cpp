#include "colour/PickedColour.h"

#include <QLocale>
#include <cmath>

namespace {

const QString plusMinus = QStringLiteral(" \u00B1");

} // namespace

QString PickedColour::text() const
{
    const QString value = traceColourText(colour);
    return tolerance == 0 ? value : value + plusMinus + toleranceText(tolerance);
}

std::optional<double> parseTolerance(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0 || value > PickedColour::maxTolerance)
        return std::nullopt;
    return value;
}

QString toleranceText(double tolerance)
{
    return QString::number(tolerance, 'g', QLocale::FloatingPointShortest);
}
