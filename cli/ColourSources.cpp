#include "ColourSources.h"

#include "OstrelError.h"

QList<PickedColour> resolveColours(const QList<ConvertOptions::ColourSource> &sources,
                                   double tolerance, const QImage &picture)
{
    QList<PickedColour> colours;
    for (const auto &source : sources) {
        PickedColour picked;
        picked.tolerance = source.tolerance.value_or(tolerance);
        if (const auto *value = std::get_if<TraceColour>(&source.where)) {
            picked.colour = *value;
        } else {
            const QPoint at = std::get<QPoint>(source.where);
            if (!picture.rect().contains(at))
                throw OstrelError(QStringLiteral("Pixel %1,%2 is outside the %3 x %4 picture.")
                                      .arg(at.x())
                                      .arg(at.y())
                                      .arg(picture.width())
                                      .arg(picture.height()));
            picked.colour = colourAt(picture, at.x(), at.y());
        }
        if (!colours.contains(picked))
            colours.append(picked);
    }
    return colours;
}
