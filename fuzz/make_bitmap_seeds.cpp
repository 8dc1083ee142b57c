// Writes the fuzzer's seed corpus: a small bitmap of every layout the loader knows.
#include "BitmapFiles.h"

#include <QDir>
#include <QRandomGenerator>

#include <array>
#include <cstdio>
#include <optional>

namespace {

struct Layout
{
    const char *name;
    quint32 infoSize;
    quint16 bitCount;
    quint32 compression;
    bool topDown;
    std::optional<std::array<quint32, 4>> masks;
};

const Layout Layouts[] = {
    {"1bit", 40, 1, 0, false, {}},
    {"1bit-os2", 12, 1, 0, false, {}},
    {"4bit", 40, 4, 0, false, {}},
    {"4bit-topdown", 40, 4, 0, true, {}},
    {"8bit", 40, 8, 0, false, {}},
    {"8bit-os2", 12, 8, 0, false, {}},
    {"8bit-v5", 124, 8, 0, true, {}},
    {"rle4", 40, 4, 2, false, {}},
    {"rle8", 40, 8, 1, false, {}},
    {"rle8-v4", 108, 8, 1, false, {}},
    {"16bit-555", 40, 16, 0, false, {}},
    {"16bit-565", 40, 16, 3, false, {{0xf800, 0x07e0, 0x001f, 0}}},
    {"16bit-565-v5", 124, 16, 3, true, {{0xf800, 0x07e0, 0x001f, 0}}},
    {"24bit", 40, 24, 0, false, {}},
    {"24bit-topdown", 40, 24, 0, true, {}},
    {"24bit-os2", 12, 24, 0, false, {}},
    {"24bit-os2v2", 64, 24, 0, false, {}},
    {"24bit-v4", 108, 24, 0, false, {}},
    {"32bit", 40, 32, 0, false, {}},
    {"32bit-fields", 40, 32, 3, false, {{0xff0000, 0xff00, 0xff, 0}}},
    {"32bit-fields-rgba-v5", 124, 32, 3, true, {{0xff00, 0xff0000, 0xff000000, 0xff}}},
};

// Every kind of command: absolute runs (odd and even), encoded runs, a delta, end of line and
// of picture, for a 7 x 5 picture.
QByteArray runLengthStream(bool fourBits)
{
    if (fourBits)
        return QByteArray::fromHex("0412 0003 3450 0000 0007 12345670 0000 00020101 0298 "
                                   "0000 0000 0001");
    return QByteArray::fromHex("0401 0003 020304 00 0000 0007 01020304050607 00 0000 "
                               "00020201 0208 0000 0000 0001");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral(".")))
        return 1;
    QRandomGenerator random(2024);
    const int width = 7;
    const int height = 5;
    for (const Layout &layout : Layouts) {
        BitmapFile file;
        file.infoSize = layout.infoSize;
        file.width = width;
        file.height = layout.topDown ? -height : height;
        file.bitCount = layout.bitCount;
        file.compression = layout.compression;
        file.masks = layout.masks;
        if (layout.bitCount <= 8) {
            for (int i = 0; i < (1 << layout.bitCount); ++i)
                file.palette.append(random.generate());
        }
        if (layout.compression == 1 || layout.compression == 2) {
            file.pixels = runLengthStream(layout.compression == 2);
        } else {
            QList<QList<quint32>> rows(height);
            for (QList<quint32> &row : rows)
                for (int x = 0; x < width; ++x)
                    row.append(random.generate() & ((1ull << layout.bitCount) - 1));
            file.pixels = packRows(rows, layout.bitCount, layout.topDown);
        }
        file.save(folder.filePath(QStringLiteral("%1.bmp").arg(layout.name)));
    }
    return 0;
}
