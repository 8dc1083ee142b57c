#pragma once

#include "colour/TraceColour.h"

#include <QByteArrayList>
#include <QImage>
#include <QMap>
#include <initializer_list>

// A Format_BGR888 picture from rows of characters, one character a pixel, row 0 on top.
// '#' is pure red, '.' white; other characters take their colour from `palette`.
inline QImage makePicture(const QByteArrayList &rows, const QMap<char, TraceColour> &palette = {})
{
    const int width = int(rows.first().size());
    QImage picture(width, int(rows.size()), QImage::Format_BGR888);
    int y = 0;
    for (const QByteArray &row : rows) {
        uchar *line = picture.scanLine(y++);
        for (int x = 0; x < width; ++x) {
            const TraceColour c = row[x] == '#'   ? 0x0000ff
                                  : row[x] == '.' ? 0xffffff
                                                  : palette.value(row[x]);
            line[3 * x] = uchar(blueOf(c));
            line[3 * x + 1] = uchar(greenOf(c));
            line[3 * x + 2] = uchar(redOf(c));
        }
    }
    return picture;
}

inline QImage makePicture(std::initializer_list<const char *> rows,
                          const QMap<char, TraceColour> &palette = {})
{
    QByteArrayList list;
    for (const char *row : rows)
        list.append(row);
    return makePicture(list, palette);
}
