#include "BitmapFiles.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace {

void appendLe16(QByteArray &bytes, quint16 value)
{
    char field[2];
    qToLittleEndian(value, field);
    bytes.append(field, 2);
}

void appendLe32(QByteArray &bytes, quint32 value)
{
    char field[4];
    qToLittleEndian(value, field);
    bytes.append(field, 4);
}

void writeOrDie(QFile &file, const QByteArray &bytes)
{
    if (file.write(bytes) != bytes.size())
        qFatal("cannot write %s: %s", qPrintable(file.fileName()), qPrintable(file.errorString()));
}

} // namespace

QByteArray BitmapFile::headers(qint64 pixelBytes) const
{
    QByteArray info;
    appendLe32(info, infoSize);
    if (infoSize == 12) {
        appendLe16(info, quint16(width));
        appendLe16(info, quint16(height));
        appendLe16(info, planes);
        appendLe16(info, bitCount);
    } else {
        appendLe32(info, quint32(width));
        appendLe32(info, quint32(height));
        appendLe16(info, planes);
        appendLe16(info, bitCount);
        appendLe32(info, compression);
        appendLe32(info, quint32(pixelBytes));
        appendLe32(info, quint32(xPixelsPerMetre));
        appendLe32(info, quint32(yPixelsPerMetre));
        appendLe32(info, colourCount);
        appendLe32(info, 0);
        if (infoSize >= 52 && masks) {
            for (quint32 mask : *masks)
                appendLe32(info, mask);
        }
        // A size that lies about the fields keeps them all (and gains no more than a V5 header
        // has): the reader must not trust it.
        if (info.size() < qsizetype(infoSize) && infoSize <= 124)
            info.append(qsizetype(infoSize) - info.size(), '\0');
        else if (infoSize >= 52)
            info.truncate(infoSize);
    }
    if (infoSize < 52 && masks) {
        for (int channel = 0; channel < 3; ++channel)
            appendLe32(info, (*masks)[channel]);
    }
    for (QRgb colour : palette) {
        info.append(char(qBlue(colour)));
        info.append(char(qGreen(colour)));
        info.append(char(qRed(colour)));
        if (infoSize != 12)
            info.append('\0');
    }

    const qint64 offset = pixelOffset.value_or(14 + info.size());
    QByteArray file("BM");
    appendLe32(file, quint32(14 + info.size() + pixelBytes));
    appendLe32(file, 0);
    appendLe32(file, quint32(offset));
    file.append(info);
    return file;
}

void BitmapFile::save(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot create %s: %s", qPrintable(path), qPrintable(file.errorString()));
    writeOrDie(file, bytes());
}

QByteArray packRows(const QList<QList<quint32>> &rowsTopFirst, int bitCount, bool topDown)
{
    QByteArray stored;
    for (qsizetype n = 0; n < rowsTopFirst.size(); ++n) {
        const QList<quint32> &values = rowsTopFirst[topDown ? n : rowsTopFirst.size() - 1 - n];
        QByteArray row((qsizetype(values.size()) * bitCount + 31) / 32 * 4, '\0');
        for (qsizetype x = 0; x < values.size(); ++x) {
            const qsizetype bit = x * bitCount;
            if (bitCount < 8) {
                row[bit / 8] = char(uchar(row[bit / 8]) | (values[x] << (8 - bitCount - bit % 8)));
            } else {
                for (int byte = 0; byte < bitCount / 8; ++byte)
                    row[bit / 8 + byte] = char(values[x] >> (8 * byte));
            }
        }
        stored.append(row);
    }
    return stored;
}

void writeBitmap24(const QImage &picture, const QString &path)
{
    const QImage bgr = picture.convertToFormat(QImage::Format_BGR888);
    BitmapFile header;
    header.width = bgr.width();
    header.height = bgr.height();
    const qsizetype rowBytes = (qsizetype(bgr.width()) * 3 + 3) / 4 * 4;

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot create %s: %s", qPrintable(path), qPrintable(file.errorString()));
    writeOrDie(file, header.headers(rowBytes * bgr.height()));
    QByteArray row(rowBytes, '\0');
    for (int y = bgr.height() - 1; y >= 0; --y) {
        std::memcpy(row.data(), bgr.constScanLine(y), 3 * qsizetype(bgr.width()));
        writeOrDie(file, row);
    }
}
