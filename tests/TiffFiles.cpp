#include "TiffFiles.h"

#include <QtEndian>

#include <algorithm>

namespace {

enum Type : quint16
{
    Short = 3,
    Long = 4,
    Rational = 5
};

class Writer
{
public:
    explicit Writer(bool bigEndian) : m_bigEndian(bigEndian) {}

    void put16(QByteArray &to, quint16 value) const
    {
        char bytes[2];
        m_bigEndian ? qToBigEndian(value, bytes) : qToLittleEndian(value, bytes);
        to.append(bytes, 2);
    }

    void put32(QByteArray &to, quint32 value) const
    {
        char bytes[4];
        m_bigEndian ? qToBigEndian(value, bytes) : qToLittleEndian(value, bytes);
        to.append(bytes, 4);
    }

    bool bigEndian() const { return m_bigEndian; }

private:
    bool m_bigEndian;
};

// One row of samples, packed from the high bits of each byte, 16-bit samples in file order.
QByteArray packRow(const QList<quint16> &samples, int bits, const Writer &writer)
{
    QByteArray row;
    if (bits == 16) {
        for (quint16 sample : samples)
            writer.put16(row, sample);
        return row;
    }
    row.fill('\0', (qsizetype(samples.size()) * bits + 7) / 8);
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const qsizetype bit = i * bits;
        row[bit / 8] = char(uchar(row[bit / 8]) | (samples[i] << (8 - bits - bit % 8)));
    }
    return row;
}

// Literal codes only, with a clear code before the decoder's table would widen the codes past
// nine bits: valid LZW that needs no dictionary.
QByteArray lzw(const QByteArray &data)
{
    constexpr quint32 Clear = 256, EndOfData = 257;
    QByteArray out;
    quint32 buffer = 0;
    int bitsHeld = 0;
    const auto put = [&](quint32 code) {
        buffer = (buffer << 9) | code;
        bitsHeld += 9;
        while (bitsHeld >= 8) {
            out.append(char(buffer >> (bitsHeld - 8)));
            bitsHeld -= 8;
        }
    };
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (i % 200 == 0)
            put(Clear);
        put(uchar(data[i]));
    }
    put(EndOfData);
    if (bitsHeld > 0)
        out.append(char(buffer << (8 - bitsHeld)));
    return out;
}

// Runs of three or more equal bytes as repeats, the rest as literals, each row on its own.
QByteArray packBits(const QByteArray &row)
{
    QByteArray out;
    qsizetype at = 0;
    while (at < row.size()) {
        qsizetype run = 1;
        while (at + run < row.size() && run < 128 && row[at + run] == row[at])
            ++run;
        if (run >= 3) {
            out.append(char(1 - run));
            out.append(row[at]);
            at += run;
            continue;
        }
        qsizetype literal = 0;
        while (at + literal < row.size() && literal < 128 &&
               !(at + literal + 2 < row.size() && row[at + literal] == row[at + literal + 1] &&
                 row[at + literal] == row[at + literal + 2]))
            ++literal;
        out.append(char(literal - 1));
        out.append(row.mid(at, literal));
        at += literal;
    }
    return out;
}

QByteArray compressStrip(const QList<QByteArray> &rows, quint16 compression)
{
    QByteArray plain;
    for (const QByteArray &row : rows)
        plain += compression == TiffFile::PackBits ? packBits(row) : row;
    switch (compression) {
    case TiffFile::Lzw:
        return lzw(plain);
    case TiffFile::Deflate:
        return qCompress(plain).mid(4); // a zlib stream after Qt's length prefix
    default:
        return plain;
    }
}

struct Field
{
    quint16 tag;
    quint16 type;
    QList<quint32> values; // two per rational
};

} // namespace

QByteArray TiffFile::bytes() const
{
    const Writer writer(bigEndian);
    QList<QByteArray> strips;
    for (qsizetype first = 0; first < rows.size(); first += rowsPerStrip) {
        QList<QByteArray> packed;
        for (qsizetype y = first; y < std::min<qsizetype>(rows.size(), first + rowsPerStrip); ++y)
            packed.append(packRow(rows[y], bitsPerSample, writer));
        strips.append(compressStrip(packed, compression));
    }

    QList<quint32> byteCounts;
    for (const QByteArray &strip : strips)
        byteCounts.append(quint32(strip.size()));
    QList<Field> fields = {
        {256, Long, {width}},
        {257, Long, {height}},
        {258, Short, QList<quint32>(samplesPerPixel, bitsPerSample)},
        {259, Short, {compression}},
        {262, Short, {photometric}},
        {273, Long, QList<quint32>(strips.size(), 0)}, // offsets, filled in below
        {277, Short, {samplesPerPixel}},
        {278, Long, {rowsPerStrip}},
        {279, Long, byteCounts},
    };
    if (resolution) {
        fields.append({282, Rational, {resolution->x[0], resolution->x[1]}});
        fields.append({283, Rational, {resolution->y[0], resolution->y[1]}});
        if (resolution->unit)
            fields.append({296, Short, {*resolution->unit}});
    }
    if (!colourMap.isEmpty()) {
        QList<quint32> map;
        for (const auto channel : std::initializer_list<int (*)(QRgb)>{qRed, qGreen, qBlue})
            for (QRgb colour : colourMap)
                map.append(quint32(channel(colour)) * 257);
        fields.append({320, Short, map});
    }
    if (extraSample)
        fields.append({338, Short, {*extraSample}});

    const auto valueBytes = [](const Field &field) {
        return qsizetype(field.values.size()) * (field.type == Short ? 2 : 4);
    };
    const qsizetype directoryBytes = 2 + 12 * fields.size() + 4;
    qsizetype outOfLine = 0;
    for (const Field &field : fields)
        if (valueBytes(field) > 4)
            outOfLine += valueBytes(field);
    qsizetype stripBytes = 0;
    for (const QByteArray &strip : strips)
        stripBytes += strip.size();

    // Header, then either strips, directory, values or directory, values, strips.
    const qsizetype directoryAt = directoryFirst ? 8 : 8 + stripBytes + stripBytes % 2;
    const qsizetype valuesAt = directoryAt + directoryBytes;
    qsizetype stripAt = directoryFirst ? valuesAt + outOfLine : 8;
    QList<quint32> &stripOffsets = fields[5].values;
    for (qsizetype i = 0; i < strips.size(); ++i) {
        stripOffsets[i] = quint32(stripAt);
        stripAt += strips[i].size();
    }

    QByteArray file(bigEndian ? "MM" : "II");
    writer.put16(file, 42);
    writer.put32(file, quint32(directoryAt));
    QByteArray stripData;
    for (const QByteArray &strip : strips)
        stripData += strip;
    if (!directoryFirst) {
        file += stripData;
        if (stripBytes % 2)
            file.append('\0');
    }
    writer.put16(file, quint16(fields.size()));
    QByteArray values;
    for (const Field &field : fields) {
        writer.put16(file, field.tag);
        writer.put16(file, field.type);
        writer.put32(
            file, quint32(field.type == Rational ? field.values.size() / 2 : field.values.size()));
        QByteArray packed;
        for (quint32 value : field.values)
            field.type == Short ? writer.put16(packed, quint16(value))
                                : writer.put32(packed, value);
        if (packed.size() <= 4) {
            file += packed.leftJustified(4, '\0');
        } else {
            writer.put32(file, quint32(valuesAt + values.size()));
            values += packed;
        }
    }
    writer.put32(file, 0); // no further directory
    file += values;
    if (directoryFirst)
        file += stripData;
    return file;
}
