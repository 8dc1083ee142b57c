#include "BoardPicture.h"
#include "../tests/SplitMix.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

const QRgb substrate = qRgb(0xe8, 0xe4, 0xd8);
const QList<QRgb> copper = {qRgb(0xc8, 0x10, 0x10), qRgb(0x10, 0x30, 0xc0), qRgb(0x20, 0x90, 0x30),
                            qRgb(0xd0, 0xa0, 0x20)};
constexpr int noiseColourCount = 3000;
constexpr int meanNoiseGap = 80; // pixels between noise pixels, on average

TraceColour traceColour(QRgb rgb)
{
    return traceColourFromRgb(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

QList<QRgb> makeNoisePalette()
{
    SplitMix random(7);
    QList<QRgb> palette;
    while (palette.size() < noiseColourCount) {
        const QRgb colour = qRgb(random.below(256), random.below(256), random.below(256));
        if (colour != substrate && !copper.contains(colour) && !palette.contains(colour))
            palette.append(colour);
    }
    return palette;
}

const QList<QRgb> &noisePalette()
{
    static const QList<QRgb> palette = makeNoisePalette();
    return palette;
}

// Pours with rows of clearance holes, as a ground plane around through-hole parts has.
void drawPours(QPainter &painter)
{
    const QRect pours[] = {{300, 300, 1900, 1600}, {2700, 5000, 1960, 1700}};
    for (int p = 0; p < 2; ++p) {
        const QRect &area = pours[p];
        painter.fillRect(area, QColor(copper[p]));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(substrate));
        for (int y = area.top() + 120; y < area.bottom() - 60; y += 150)
            for (int x = area.left() + 100 + (y / 150 % 2) * 60; x < area.right() - 60; x += 130)
                painter.drawEllipse(QPointF(x, y), 38, 38);
    }
}

// Routed tracks: legs at 0, 45 and 90 degrees and some at odd angles, several widths.
void drawTracks(QPainter &painter, SplitMix &random)
{
    const QList<qreal> widths = {5, 6, 8, 10, 15, 24};
    const QList<qreal> angles = {0, 45, 90, 135, 180, 225, 270, 315, 30, 60, 15, 120};
    for (int t = 0; t < 760; ++t) {
        QPen pen(QColor(random.pick(copper)), random.pick(widths));
        pen.setCapStyle(t % 3 == 0 ? Qt::FlatCap : Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        QPolygonF path;
        QPointF at(random.between(0, 4960), random.between(0, 7016));
        path << at;
        const int legs = random.between(2, 5);
        for (int l = 0; l < legs; ++l) {
            // Mostly the three routing angles, now and then an odd one.
            const qreal degrees =
                random.below(6) == 0 ? random.pick(angles) : angles[random.below(8)];
            const qreal length = random.between(150, 1500);
            const qreal radians = degrees * std::numbers::pi / 180;
            at += QPointF(std::cos(radians) * length, std::sin(radians) * length);
            path << at;
        }
        painter.drawPolyline(path);
    }
}

void drawPad(QPainter &painter, QPointF centre, qreal size, bool round, QRgb colour)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(colour));
    const QRectF box(centre.x() - size / 2, centre.y() - size / 2, size, size);
    if (round)
        painter.drawEllipse(box);
    else
        painter.drawRect(box);
    painter.setBrush(QColor(substrate)); // the drill hole
    painter.drawEllipse(centre, size / 5, size / 5);
}

// Through-hole rows (round pads, square pin 1) and surface-mount rows (oblong pads).
void drawParts(QPainter &painter, SplitMix &random)
{
    for (int part = 0; part < 110; ++part) {
        const QPointF origin(random.between(100, 4500), random.between(100, 6600));
        const QRgb colour = random.pick(copper);
        const int pins = random.between(4, 20);
        if (random.below(2) == 0) {
            const qreal size = random.between(30, 60);
            for (int pin = 0; pin < pins; ++pin) {
                drawPad(painter, origin + QPointF(60 * pin, 0), size, pin != 0, colour);
                drawPad(painter, origin + QPointF(60 * pin, 180), size, true, colour);
            }
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(colour));
            for (int pin = 0; pin < pins; ++pin) {
                painter.drawRect(QRectF(origin + QPointF(30 * pin, 0), QSizeF(16, 48)));
                painter.drawRect(QRectF(origin + QPointF(30 * pin, 160), QSizeF(16, 48)));
            }
        }
    }
}

// Silkscreen-like writing in copper: strings of 5 x 7 dot-matrix glyphs of random dots.
void drawText(QPainter &painter, SplitMix &random)
{
    painter.setPen(Qt::NoPen);
    for (int label = 0; label < 140; ++label) {
        painter.setBrush(QColor(random.pick(copper)));
        const qreal dot = random.between(6, 14);
        QPointF at(random.between(50, 4600), random.between(50, 6900));
        const int glyphs = random.between(3, 12);
        for (int g = 0; g < glyphs; ++g) {
            const std::uint64_t bits = random.next();
            for (int row = 0; row < 7; ++row)
                for (int column = 0; column < 5; ++column)
                    if (bits >> (row * 5 + column) & 1)
                        painter.drawRect(
                            QRectF(at + QPointF(column * dot, row * dot), QSizeF(dot, dot)));
            at.rx() += 6 * dot;
        }
    }
}

// Single pixels of noise colours, spread evenly over the whole picture.
void scatterNoise(QImage &picture)
{
    SplitMix random(11);
    const QList<QRgb> &palette = noisePalette();
    const qint64 pixels = qint64(picture.width()) * picture.height();
    for (qint64 at = random.below(meanNoiseGap); at < pixels;
         at += 1 + random.below(2 * meanNoiseGap - 1)) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(int(at / picture.width())));
        row[at % picture.width()] = random.pick(palette);
    }
}

} // namespace

namespace BoardPicture {

QImage draw(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(substrate);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.scale(qreal(size.width()) / a4At600Dpi.width(),
                      qreal(size.height()) / a4At600Dpi.height());
        SplitMix random(1);
        drawPours(painter);
        drawTracks(painter, random);
        drawParts(painter, random);
        drawText(painter, random);
    }
    scatterNoise(picture);
    picture.convertTo(QImage::Format_BGR888);
    return picture;
}

QList<TraceColour> copperColours()
{
    QList<TraceColour> colours;
    for (const QRgb rgb : copper)
        colours.append(traceColour(rgb));
    return colours;
}

QList<TraceColour> noiseColours()
{
    QList<TraceColour> colours;
    for (const QRgb rgb : noisePalette())
        colours.append(traceColour(rgb));
    return colours;
}

} // namespace BoardPicture
