#include "ColourSources.h"

#include "OstrelError.h"

namespace {

TraceColour resolveColour(const std::variant<TraceColour, QPoint> &where, const QImage &picture)
{
    if (const auto *value = std::get_if<TraceColour>(&where))
        return *value;
    const QPoint at = std::get<QPoint>(where);
    if (!picture.rect().contains(at))
        throw OstrelError(QStringLiteral("Pixel %1,%2 is outside the %3 x %4 picture.")
                              .arg(at.x())
                              .arg(at.y())
                              .arg(picture.width())
                              .arg(picture.height()));
    return colourAt(picture, at.x(), at.y());
}

} // namespace

QList<PickedColour> resolveColours(const QList<ConvertOptions::ColourSource> &sources,
                                   double tolerance, const QImage &picture)
{
    QList<PickedColour> colours;
    for (const auto &source : sources) {
        const PickedColour picked{resolveColour(source.where, picture),
                                  source.tolerance.value_or(tolerance)};
        if (!colours.contains(picked))
            colours.append(picked);
    }
    return colours;
}

QList<TraceColour> resolveBackground(const QList<std::variant<TraceColour, QPoint>> &sources,
                                     const QImage &picture)
{
    QList<TraceColour> background;
    for (const auto &where : sources)
        if (const TraceColour colour = resolveColour(where, picture); !background.contains(colour))
            background.append(colour);
    return background;
}
