#include "MaskedScan.h"

#include "../tests/ObjectBoards.h"
#include "../tests/SplitMix.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

enum Surface : std::uint8_t
{
    Bare,
    Covered,
    Exposed,
    Hole,
    Silkscreen
};

class SurfaceMap
{
public:
    SurfaceMap(int width, int height)
        : m_width(width), m_height(height), m_kinds(std::size_t(width) * std::size_t(height), Bare)
    {
    }
    int width() const { return m_width; }
    int height() const { return m_height; }
    Surface at(int x, int y) const { return Surface(m_kinds[index(x, y)]); }
    void set(int x, int y, Surface kind) { m_kinds[index(x, y)] = kind; }
    void paint(const CopperRows &rows, Surface kind)
    {
        for (int y = 0; y < rows.height(); ++y)
            for (const PixelRun &run : rows.row(y))
                for (int x = run.first; x < run.end; ++x)
                    set(x, y, kind);
    }
    // Whether every pixel within `reach` of (x, y) is of the kind (and on the board).
    bool allAround(int x, int y, int reach, Surface kind) const
    {
        for (int v = y - reach; v <= y + reach; ++v)
            for (int u = x - reach; u <= x + reach; ++u)
                if (u < 0 || v < 0 || u >= m_width || v >= m_height || at(u, v) != kind)
                    return false;
        return true;
    }

private:
    std::size_t index(int x, int y) const
    {
        return std::size_t(y) * std::size_t(m_width) + std::size_t(x);
    }
    int m_width, m_height;
    std::vector<std::uint8_t> m_kinds;
};

// Outlines of parts and rows of letter-like strokes, kept clear of copper as board makers do.
void paintSilkscreen(SurfaceMap &map, std::uint64_t seed)
{
    QImage ink(map.width(), map.height(), QImage::Format_Grayscale8);
    ink.fill(0);
    {
        QPainter painter(&ink);
        painter.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap));
        SplitMix random(seed);
        for (int y = 60; y < map.height() - 300; y += 420)
            for (int x = 60; x < map.width() - 500; x += 520) {
                painter.drawRect(x + random.below(60), y + random.below(60),
                                 200 + random.below(260), 140 + random.below(160));
                // A label of three or four letters, each a few strokes in a 40 x 60 box.
                const int letters = 3 + random.below(2);
                const int top = y + 320 + random.below(30);
                for (int k = 0; k < letters; ++k) {
                    const int left = x + 20 + 52 * k;
                    for (int s = 0; s < 3; ++s)
                        painter.drawLine(left + random.below(41), top + random.below(61),
                                         left + random.below(41), top + random.below(61));
                }
            }
    }
    constexpr int clearance = 6;
    for (int y = 0; y < map.height(); ++y) {
        const uchar *line = ink.constScanLine(y);
        for (int x = 0; x < map.width(); ++x)
            if (line[x] > 127 && map.allAround(x, y, clearance, Bare) == true)
                map.set(x, y, Silkscreen);
    }
}

// Smooth random values in [-1, 1], changing over about `feature` pixels.
class Mottle
{
public:
    Mottle(int width, int height, int feature, std::uint64_t seed)
        : m_feature(feature), m_columns(width / feature + 2), m_rows(height / feature + 2)
    {
        SplitMix random(seed);
        m_values.resize(std::size_t(m_columns) * std::size_t(m_rows));
        for (double &value : m_values)
            value = random.uniformBetween(-1, 1);
    }
    double at(int x, int y) const
    {
        const double u = double(x) / m_feature, v = double(y) / m_feature;
        const int i = int(u), j = int(v);
        const double fu = u - i, fv = v - j;
        const auto value = [this](int c, int r) {
            return m_values[std::size_t(r) * std::size_t(m_columns) + std::size_t(c)];
        };
        return (value(i, j) * (1 - fu) + value(i + 1, j) * fu) * (1 - fv) +
               (value(i, j + 1) * (1 - fu) + value(i + 1, j + 1) * fu) * fv;
    }

private:
    int m_feature, m_columns, m_rows;
    std::vector<double> m_values;
};

// Gaussian blur of one float plane, row then column.
void blur(std::vector<float> &plane, int width, int height, double sigma)
{
    if (sigma <= 0)
        return;
    const int reach = int(std::ceil(3 * sigma));
    std::vector<float> taps(std::size_t(2 * reach + 1));
    float total = 0;
    for (int k = -reach; k <= reach; ++k)
        total += taps[std::size_t(k + reach)] = float(std::exp(-k * k / (2 * sigma * sigma)));
    for (float &tap : taps)
        tap /= total;
    std::vector<float> line(std::size_t(std::max(width, height)));
    for (int y = 0; y < height; ++y) {
        float *row = plane.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            float sum = 0;
            for (int k = -reach; k <= reach; ++k)
                sum += taps[std::size_t(k + reach)] * row[std::clamp(x + k, 0, width - 1)];
            line[std::size_t(x)] = sum;
        }
        std::copy_n(line.begin(), width, row);
    }
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            float sum = 0;
            for (int k = -reach; k <= reach; ++k)
                sum += taps[std::size_t(k + reach)] *
                       plane[std::size_t(std::clamp(y + k, 0, height - 1)) * std::size_t(width) +
                             std::size_t(x)];
            line[std::size_t(y)] = sum;
        }
        for (int y = 0; y < height; ++y)
            plane[std::size_t(y) * std::size_t(width) + std::size_t(x)] = line[std::size_t(y)];
    }
}

QImage jpegRoundTrip(const QImage &picture, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(picture))
        throw std::runtime_error("cannot write JPEG: " + writer.errorString().toStdString());
    QImage read;
    if (!read.loadFromData(bytes, "jpeg"))
        throw std::runtime_error("cannot read JPEG back");
    return read.convertToFormat(QImage::Format_BGR888);
}

} // namespace

MaskedScan makeMaskedScan(const TrueBoard &board, const ScanLook &look)
{
    const int width = board.width, height = board.height;
    MaskedScan scan;
    scan.copper = drawBoard(board);
    TrueBoard padsOnly;
    padsOnly.width = width;
    padsOnly.height = height;
    padsOnly.pads = board.pads;
    SurfaceMap map(width, height);
    map.paint(scan.copper, Covered);
    map.paint(drawBoard(padsOnly), Exposed);
    for (const Pad &pad : board.pads) {
        const double r = pad.drill / 2;
        for (int y = std::max(0, int(pad.centre.y() - r - 1));
             y < std::min(height, int(pad.centre.y() + r + 2)); ++y)
            for (int x = std::max(0, int(pad.centre.x() - r - 1));
                 x < std::min(width, int(pad.centre.x() + r + 2)); ++x)
                if (std::hypot(x + 0.5 - pad.centre.x(), y + 0.5 - pad.centre.y()) <= r)
                    map.set(x, y, Hole);
    }
    if (look.silkscreen != 0)
        paintSilkscreen(map, look.seed + 1);

    // The picks, where a person would click.
    double widest = 0;
    for (const TrackSegment &track : board.tracks) {
        const QPoint middle = ((track.from + track.to) / 2).toPoint();
        if (track.width > widest && map.allAround(middle.x(), middle.y(), 1, Covered)) {
            widest = track.width;
            scan.onTrack = middle;
        }
    }
    for (const Pad &pad : board.pads) {
        const double ring = (std::min(pad.width, pad.height) + pad.drill) / 4;
        const QPoint onRing = (pad.centre + QPointF(ring, 0)).toPoint();
        if (map.allAround(onRing.x(), onRing.y(), 1, Exposed)) {
            scan.onPad = onRing;
            break;
        }
    }
    for (int y = height / 3; y < height && scan.onBare.isNull(); y += 7)
        for (int x = width / 3; x < width; x += 7)
            if (map.allAround(x, y, 15, Bare)) {
                scan.onBare = QPoint(x, y);
                break;
            }
    for (int y = 0; y < height && look.silkscreen != 0 && scan.onSilkscreen.isNull(); ++y)
        for (int x = 0; x < width; ++x)
            if (map.allAround(x, y, 2, Silkscreen)) {
                scan.onSilkscreen = QPoint(x, y);
                break;
            }

    // The surfaces' colours, mottled, under light that falls off from the top left.
    const Mottle mottle(width, height, 9, look.seed + 2);
    const Mottle tint(width, height, 40, look.seed + 3);
    std::vector<float> planes[3];
    for (auto &plane : planes)
        plane.resize(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Surface kind = map.at(x, y);
            const QRgb colour = kind == Bare         ? look.bare
                                : kind == Covered    ? look.covered
                                : kind == Exposed    ? look.pads
                                : kind == Silkscreen ? look.silkscreen
                                                     : qRgb(22, 22, 24);
            double rgb[3] = {double(qRed(colour)), double(qGreen(colour)), double(qBlue(colour))};
            if (kind == Bare || kind == Covered) {
                const double along = double(x) / width;
                rgb[1] += look.maskDrift.x() * along;
                rgb[2] += look.maskDrift.y() * along;
            }
            const double surface = 1 + look.texture * (0.7 * mottle.at(x, y) + 0.3 * tint.at(x, y));
            const double light = 1 - look.lightFall * (double(x) / width + double(y) / height) / 2;
            const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
            for (int c = 0; c < 3; ++c)
                planes[c][i] = float(rgb[c] * surface * light);
        }
    for (auto &plane : planes)
        blur(plane, width, height, look.blurSigma);
    scan.picture = QImage(width, height, QImage::Format_BGR888);
    SplitMix grain(look.seed + 4);
    for (int y = 0; y < height; ++y) {
        uchar *line = scan.picture.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
            for (int c = 0; c < 3; ++c) {
                const double value = planes[c][i] + look.grain * grain.normal();
                line[3 * x + 2 - c] = uchar(std::clamp(int(std::lround(value)), 0, 255));
            }
        }
    }
    if (look.jpegQuality > 0)
        scan.picture = jpegRoundTrip(scan.picture, look.jpegQuality);
    return scan;
}
