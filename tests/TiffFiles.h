#pragma once

#include <QByteArray>
#include <QList>
#include <QRgb>

#include <optional>

// A baseline TIFF file written field by field, so that a test can build the layouts and
// compressions scanners write, and break any of them on purpose.
struct TiffFile
{
    enum Compression : quint16
    {
        Uncompressed = 1,
        Lzw = 5,
        Deflate = 8,
        PackBits = 32773
    };
    enum Photometric : quint16
    {
        WhiteIsZero = 0,
        BlackIsZero = 1,
        Rgb = 2,
        Palette = 3
    };
    struct Resolution
    {
        quint32 x[2]; // numerator, denominator
        quint32 y[2];
        std::optional<quint16> unit; // 1 none, 2 inch, 3 centimetre; the tag is left out if none
    };

    bool bigEndian = false;
    bool directoryFirst = false; // the directory before the strips instead of after them
    quint32 width = 1;
    quint32 height = 1;
    quint16 samplesPerPixel = 3;
    quint16 bitsPerSample = 8;
    quint16 photometric = Rgb;
    quint16 compression = Uncompressed;
    quint32 rowsPerStrip = 2;
    std::optional<quint16> extraSample; // 1 premultiplied alpha, 2 straight alpha
    QList<QRgb> colourMap;              // palette pictures: 2^bitsPerSample entries
    std::optional<Resolution> resolution;
    QList<QList<quint16>> rows; // samples of each row, top row first, in file order

    QByteArray bytes() const;
};
