#include "formats/OutputFormat.h"

#include "OstrelError.h"
#include "formats/AscFormat.h"
#include "formats/GerberFormat.h"
#include "formats/KicadFormat.h"
#include "formats/PcbFormat.h"

#include <QFileInfo>

QString shapeKindName(ShapeKind kind)
{
    switch (kind) {
    case ShapeKind::Tracks:
        return QStringLiteral("tracks");
    case ShapeKind::Rects:
        return QStringLiteral("rects");
    case ShapeKind::Polygons:
        return QStringLiteral("polygons");
    case ShapeKind::Objects:
        return QStringLiteral("objects");
    }
    return {};
}

QString OutputFormat::dialogFilter() const
{
    const qsizetype bar = filter.indexOf(QLatin1Char('|'));
    QString patterns = filter.mid(bar + 1);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    return QStringLiteral("%1 (%2)").arg(filter.left(bar), patterns);
}

void OutputFormat::checkHolds(ShapeKind kind) const
{
    if (holds(kind))
        return;
    QStringList held;
    for (const ShapeKind shape : shapes)
        held.append(shapeKindName(shape));
    throw OstrelError(QStringLiteral("A %1 file cannot hold %2; it holds %3.")
                          .arg(name, shapeKindName(kind), held.join(QStringLiteral(", "))));
}

const QList<const OutputFormat *> &outputFormats()
{
    static const QList<const OutputFormat *> formats{&pcbFormat(), &ascFormat(), &gerberFormat(),
                                                     &kicadFormat()};
    return formats;
}

const OutputFormat *formatNamed(const QString &name)
{
    for (const OutputFormat *format : outputFormats())
        if (format->name.compare(name, Qt::CaseInsensitive) == 0)
            return format;
    return nullptr;
}

const OutputFormat *formatForPath(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const OutputFormat *format : outputFormats())
        if (format->extensions.contains(suffix))
            return format;
    return nullptr;
}
