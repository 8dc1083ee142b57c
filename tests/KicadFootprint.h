#pragma once

#include <QByteArray>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

// The copper pads of a KiCad footprint file (`.kicad_mod`), in millimetres as the file gives them:
// x to the right, y down, about the footprint's origin.
struct FootprintPad
{
    enum Shape
    {
        Rect,
        RoundRect,
        Oval,
        Circle,
    };
    QString number;
    Shape shape = Rect;
    QPointF at;
    QSizeF size;
    double angleDegrees = 0;
    double drill = 0;        // round hole's diameter; an oval hole counts by its smaller side
    double cornerRatio = 0;  // RoundRect: corner radius over the shorter side
    bool frontCopper = true; // on the front copper layer (pads only on the back are left out)
};

struct Footprint
{
    QString name;
    std::vector<FootprintPad> pads;
};

// The footprint in the file's text, or nothing if it is not one. Pads without copper (plain
// holes), of custom or trapezoid shape, or only on the back are left out.
std::optional<Footprint> parseFootprint(const QByteArray &text);

// The footprint in the file; nothing if it cannot be read or parsed.
std::optional<Footprint> readFootprint(const QString &path);
