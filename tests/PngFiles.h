#pragma once

#include <QByteArray>
#include <QList>
#include <QRgb>

#include <optional>

// A PNG file written chunk by chunk, so that a test can build every standard layout, and leave
// out or break any chunk on purpose.
struct PngFile
{
    enum ColourType : quint8
    {
        Grey = 0,
        Rgb = 2,
        Palette = 3,
        GreyAlpha = 4,
        Rgba = 6
    };
    struct Density
    {
        quint32 x;
        quint32 y;
        quint8 unit; // 1 metre, 0 none (aspect ratio only)
    };

    quint32 width = 1;
    quint32 height = 1;
    quint8 bitDepth = 8;
    quint8 colourType = Rgb;
    bool interlaced = false; // Adam7
    QList<QRgb> palette;     // PLTE; its alphas go into tRNS when any is below 255
    std::optional<Density> density;
    QList<QList<quint16>> rows; // samples of each row, top row first

    QByteArray bytes() const;

    // A chunk with its length and checksum, to add to or splice into a file.
    static QByteArray chunk(const char *type, const QByteArray &data);
};

// Where the chunk of this type starts in a file, or -1.
qsizetype findChunk(const QByteArray &file, const char *type);
