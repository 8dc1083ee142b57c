#include "SaveChoices.h"

QString shapeKindCaption(ShapeKind kind)
{
    switch (kind) {
    case ShapeKind::Tracks:
        return QStringLiteral("逐行导线");
    case ShapeKind::Rects:
        return QStringLiteral("合并矩形");
    case ShapeKind::Polygons:
        return QStringLiteral("铜箔轮廓");
    case ShapeKind::Objects:
        return QStringLiteral("识别对象");
    }
    return {};
}

QList<SaveChoice> saveChoices(const OutputFormat &first)
{
    QList<const OutputFormat *> formats{&first};
    for (const OutputFormat *format : outputFormats())
        if (format != &first)
            formats.append(format);
    QList<SaveChoice> choices;
    for (const OutputFormat *format : std::as_const(formats)) {
        const QString filter = format->dialogFilter();
        const qsizetype patterns = filter.lastIndexOf(QStringLiteral(" ("));
        const QString name = filter.left(patterns) + QLatin1Char(' ');
        for (const ShapeKind kind : format->shapes) {
            const bool own = kind == format->shapes.first();
            choices.append({format, kind, false,
                            own ? filter : name + shapeKindCaption(kind) + filter.mid(patterns)});
            if (!format->holds(ShapeKind::Polygons) ||
                (kind != ShapeKind::Polygons && kind != ShapeKind::Objects))
                continue;
            const QString smooth = QStringLiteral("平滑多边形");
            choices.append({format, kind, true,
                            name +
                                (kind == ShapeKind::Polygons
                                     ? smooth
                                     : shapeKindCaption(kind) + QLatin1Char(' ') + smooth) +
                                filter.mid(patterns)});
        }
    }
    return choices;
}
