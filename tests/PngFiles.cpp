#include "PngFiles.h"

#include <QtEndian>

namespace {

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffff;
    for (const char byte : bytes) {
        crc ^= uchar(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

void putBe32(QByteArray &to, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    to.append(bytes, 4);
}

int channelsOf(quint8 colourType)
{
    switch (colourType) {
    case PngFile::Rgb:
        return 3;
    case PngFile::GreyAlpha:
        return 2;
    case PngFile::Rgba:
        return 4;
    default:
        return 1;
    }
}

// One row of whole pixels behind its filter byte (none), packed from the high bits of each byte.
QByteArray packRow(const QList<quint16> &samples, int bits)
{
    QByteArray row(1, '\0');
    if (bits == 16) {
        for (quint16 sample : samples) {
            row.append(char(sample >> 8));
            row.append(char(sample));
        }
        return row;
    }
    row.append((qsizetype(samples.size()) * bits + 7) / 8, '\0');
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const qsizetype bit = i * bits;
        row[1 + bit / 8] = char(uchar(row[1 + bit / 8]) | (samples[i] << (8 - bits - bit % 8)));
    }
    return row;
}

struct Pass
{
    int x0, y0, dx, dy;
};
const Pass Adam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

} // namespace

QByteArray PngFile::chunk(const char *type, const QByteArray &data)
{
    QByteArray out;
    putBe32(out, quint32(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    out += typed;
    putBe32(out, crc32(typed));
    return out;
}

QByteArray PngFile::bytes() const
{
    QByteArray header;
    putBe32(header, width);
    putBe32(header, height);
    header.append(char(bitDepth));
    header.append(char(colourType));
    header.append(2, '\0'); // deflate, adaptive filtering
    header.append(char(interlaced ? 1 : 0));

    const int channels = channelsOf(colourType);
    QByteArray image;
    if (!interlaced) {
        for (const QList<quint16> &row : rows)
            image += packRow(row, bitDepth);
    } else {
        for (const Pass &pass : Adam7) {
            for (int y = pass.y0; y < int(height); y += pass.dy) {
                QList<quint16> samples;
                for (int x = pass.x0; x < int(width); x += pass.dx)
                    samples += rows[y].mid(qsizetype(x) * channels, channels);
                if (!samples.isEmpty())
                    image += packRow(samples, bitDepth);
            }
        }
    }

    QByteArray file("\x89PNG\r\n\x1a\n");
    file += chunk("IHDR", header);
    if (density) {
        QByteArray data;
        putBe32(data, density->x);
        putBe32(data, density->y);
        data.append(char(density->unit));
        file += chunk("pHYs", data);
    }
    if (!palette.isEmpty()) {
        QByteArray colours, alphas;
        bool translucent = false;
        for (QRgb colour : palette) {
            colours.append(char(qRed(colour)));
            colours.append(char(qGreen(colour)));
            colours.append(char(qBlue(colour)));
            alphas.append(char(qAlpha(colour)));
            translucent = translucent || qAlpha(colour) != 255;
        }
        file += chunk("PLTE", colours);
        if (translucent)
            file += chunk("tRNS", alphas);
    }
    file += chunk("IDAT", qCompress(image).mid(4)); // a zlib stream after Qt's length prefix
    file += chunk("IEND", {});
    return file;
}

qsizetype findChunk(const QByteArray &file, const char *type)
{
    qsizetype at = 8;
    while (at + 8 <= file.size()) {
        if (file.mid(at + 4, 4) == QByteArray(type, 4))
            return at;
        at += 12 + qFromBigEndian<quint32>(file.constData() + at);
    }
    return -1;
}
