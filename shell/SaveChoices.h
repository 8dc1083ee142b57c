#pragma once

#include "formats/OutputFormat.h"

#include <QList>
#include <QString>

// One entry of the save dialog's filter list: a format and what the copper becomes in it.
struct SaveChoice
{
    const OutputFormat *format = nullptr;
    ShapeKind shapes = ShapeKind::Tracks;
    bool smoothOutlines = false; // polygons of few straight edges, not pixel-exact
    QString filter; // as the dialog lists it: "PCB (*.PCB)", "PCB 合并矩形 (*.PCB)"
};

// Every format with every kind of shape it holds, `first`'s own before the others, and within a
// format its default kind first. A format's default kind is offered under the format's own filter.
// Polygons, and objects in a format that draws their rest as polygons, come exact and then smooth
// ("Gerber 平滑多边形", "Gerber 识别对象 平滑多边形").
QList<SaveChoice> saveChoices(const OutputFormat &first);

// The kind's name in the window: "逐行导线", "合并矩形", "铜箔轮廓", "识别对象".
QString shapeKindCaption(ShapeKind kind);
