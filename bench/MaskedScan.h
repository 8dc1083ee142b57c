#pragma once

#include "shapes/CopperRows.h"

#include <QImage>
#include <QPoint>
#include <QRgb>
#include <cstdint>

struct TrueBoard;

// A board drawn as a flatbed scanner sees it, for judging how copper is told from the rest:
// the colours of its surfaces with a mottled texture, the silkscreen, dark drill holes, then a
// blur, light that falls off across the board, grain and a JPEG round trip.
struct ScanLook
{
    QRgb bare;               // the board where there is no copper (mask over laminate, or laminate)
    QRgb covered;            // copper under the mask; the same as `pads` on a board without mask
    QRgb pads;               // exposed copper: tin, gold, bare copper
    QRgb silkscreen = 0;     // 0: none
    double texture = 0.03;   // mottling of the surfaces, +- this share of their brightness
    double blurSigma = 0.8;  // pixels
    double lightFall = 0.12; // the far corner is darker by this share than the near one
    QPoint maskDrift; // shift of green and blue of the bare and covered colours across the board
    double grain = 3; // standard deviation of each channel's noise, in levels
    int jpegQuality = 85; // 0: no JPEG
    std::uint64_t seed = 1;
};

struct MaskedScan
{
    QImage picture; // Format_BGR888
    CopperRows copper;
    // Pixels where a person would click: the middle of a wide track, the ring of a pad, bare
    // board far from copper, and the middle of a silkscreen stroke (when there is silkscreen).
    QPoint onTrack, onPad, onBare, onSilkscreen;
};

MaskedScan makeMaskedScan(const TrueBoard &board, const ScanLook &look);
