#include "ObjectBoards.h"
#include "SplitMix.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double mil(double mils)
{
    return mils * pixelsPerMil;
}

} // namespace

double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double squared = d.x() * d.x() + d.y() * d.y();
    double t = squared > 0 ? ((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / squared : 0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF foot = a + d * t;
    return std::hypot(p.x() - foot.x(), p.y() - foot.y());
}

namespace {

// One byte a pixel: 1 copper.
class Mask
{
public:
    Mask(std::int32_t width, std::int32_t height)
        : m_width(width), m_height(height), m_pixels(std::size_t(width) * std::size_t(height), 0)
    {
    }

    // Sets every pixel whose centre lies within the box and passes `inside`.
    template <class Inside> void paint(QRectF box, std::uint8_t value, Inside &&inside)
    {
        const int top = std::max(0, int(std::floor(box.top() - 1)));
        const int bottom = std::min(m_height, int(std::ceil(box.bottom() + 1)));
        const int left = std::max(0, int(std::floor(box.left() - 1)));
        const int right = std::min(m_width, int(std::ceil(box.right() + 1)));
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (inside(QPointF(x + 0.5, y + 0.5)))
                    m_pixels[std::size_t(y) * std::size_t(m_width) + std::size_t(x)] = value;
    }

    void stroke(QPointF a, QPointF b, double width, std::uint8_t value)
    {
        const double r = width / 2;
        // Row by row over the part of the stroke that can reach the row.
        const int top = std::max(0, int(std::floor(std::min(a.y(), b.y()) - r - 1)));
        const int bottom = std::min(m_height, int(std::ceil(std::max(a.y(), b.y()) + r + 1)));
        for (int y = top; y < bottom; ++y) {
            const double yc = y + 0.5;
            double x0 = std::min(a.x(), b.x());
            double x1 = std::max(a.x(), b.x());
            if (std::abs(b.y() - a.y()) > 1e-9) {
                const double t0 = std::clamp((yc - r - a.y()) / (b.y() - a.y()), 0.0, 1.0);
                const double t1 = std::clamp((yc + r - a.y()) / (b.y() - a.y()), 0.0, 1.0);
                x0 = std::min(a.x() + (b.x() - a.x()) * t0, a.x() + (b.x() - a.x()) * t1);
                x1 = std::max(a.x() + (b.x() - a.x()) * t0, a.x() + (b.x() - a.x()) * t1);
            }
            const int left = std::max(0, int(std::floor(x0 - r - 1)));
            const int right = std::min(m_width, int(std::ceil(x1 + r + 1)));
            for (int x = left; x < right; ++x)
                if (distanceToSegment(QPointF(x + 0.5, yc), a, b) <= r)
                    m_pixels[std::size_t(y) * std::size_t(m_width) + std::size_t(x)] = value;
        }
    }

    std::uint8_t *row(int y) { return m_pixels.data() + std::size_t(y) * std::size_t(m_width); }

    CopperRows rows() const
    {
        CopperRows result(m_width);
        for (int y = 0; y < m_height; ++y) {
            const std::uint8_t *line = m_pixels.data() + std::size_t(y) * std::size_t(m_width);
            for (int x = 0; x < m_width;) {
                if (!line[x]) {
                    ++x;
                    continue;
                }
                const int first = x;
                while (x < m_width && line[x])
                    ++x;
                result.addRun({first, x});
            }
            result.endRow();
        }
        return result;
    }

    std::int32_t width() const { return m_width; }
    std::int32_t height() const { return m_height; }

private:
    std::int32_t m_width;
    std::int32_t m_height;
    std::vector<std::uint8_t> m_pixels;
};

// The pad's outline grown by `grow`, the drill not counted; a rectangle's corners rounded by
// `corner`.
bool inPad(const Pad &pad, QPointF p, double grow, double corner = 0)
{
    double dx = p.x() - pad.centre.x();
    double dy = p.y() - pad.centre.y();
    if (pad.angleDegrees != 0) {
        // Into the pad's own axes: its x axis points at the angle.
        const double angle = pad.angleDegrees * std::numbers::pi / 180;
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        const double along = dx * c + dy * s;
        dy = -dx * s + dy * c;
        dx = along;
    }
    dx = std::abs(dx);
    dy = std::abs(dy);
    const double hw = pad.width / 2 + grow;
    const double hh = pad.height / 2 + grow;
    switch (pad.shape) {
    case PadShape::Round:
        return dx * dx + dy * dy <= hw * hw;
    case PadShape::Rect: {
        const double r = corner > 0 ? corner + grow : 0;
        if (dx > hw || dy > hh)
            return false;
        return dx <= hw - r || dy <= hh - r || std::hypot(dx - (hw - r), dy - (hh - r)) <= r;
    }
    case PadShape::Oblong:
        if (hw >= hh)
            return distanceToSegment({dx, dy}, {0, 0}, {hw - hh, 0}) <= hh;
        return distanceToSegment({dx, dy}, {0, 0}, {0, hh - hw}) <= hw;
    }
    return false;
}

QRectF boxOf(const Pad &pad, double grow)
{
    if (pad.angleDegrees != 0) {
        const double reach = std::hypot(pad.width, pad.height) / 2 + grow;
        return {pad.centre.x() - reach, pad.centre.y() - reach, 2 * reach, 2 * reach};
    }
    return {pad.centre.x() - pad.width / 2 - grow, pad.centre.y() - pad.height / 2 - grow,
            pad.width + 2 * grow, pad.height + 2 * grow};
}

Mask paintBoard(const TrueBoard &board)
{
    Mask mask(board.width, board.height);
    auto corner = [&](std::size_t k) {
        return k < board.padCorners.size() ? board.padCorners[k] : 0.0;
    };
    for (const TruePour &pour : board.pours) {
        mask.paint(pour.area, 1, [](QPointF) { return true; });
        for (std::size_t k = 0; k < board.pads.size(); ++k) {
            const Pad &pad = board.pads[k];
            if (!pour.area.contains(pad.centre))
                continue;
            mask.paint(boxOf(pad, pour.gap), 0,
                       [&](QPointF p) { return inPad(pad, p, pour.gap, corner(k)); });
            const double reach = std::max(pad.width, pad.height) / 2 + pour.gap + 1;
            for (const QPointF out : {QPointF(1, 0), QPointF(0, 1), QPointF(-1, 0), QPointF(0, -1)})
                mask.stroke(pad.centre, pad.centre + out * reach, pour.spokeWidth, 1);
        }
    }
    for (const TrackSegment &track : board.tracks)
        mask.stroke(track.from, track.to, track.width, 1);
    for (const TrackSegment &stroke : board.textStrokes)
        mask.stroke(stroke.from, stroke.to, stroke.width, 1);
    for (std::size_t k = 0; k < board.pads.size(); ++k)
        mask.paint(boxOf(board.pads[k], 0), 1,
                   [&](QPointF p) { return inPad(board.pads[k], p, 0, corner(k)); });
    for (const Pad &pad : board.pads)
        if (pad.drill > 0)
            mask.paint(QRectF(pad.centre.x() - pad.drill / 2, pad.centre.y() - pad.drill / 2,
                              pad.drill, pad.drill),
                       0, [&](QPointF p) {
                           return std::hypot(p.x() - pad.centre.x(), p.y() - pad.centre.y()) <=
                                  pad.drill / 2;
                       });
    return mask;
}

// Builds boards from parts in pixels at 600 dpi.
class BoardBuilder
{
public:
    explicit BoardBuilder(TrueBoard &board) : m_board(board) {}

    void track(std::initializer_list<QPointF> path, double widthMils)
    {
        track(std::vector<QPointF>(path), widthMils);
    }
    void track(const std::vector<QPointF> &path, double widthMils)
    {
        for (std::size_t i = 0; i + 1 < path.size(); ++i)
            m_board.tracks.push_back({path[i], path[i + 1], mil(widthMils)});
    }
    void pad(QPointF centre, PadShape shape, double widthMils, double heightMils,
             double drillMils = 0)
    {
        Pad p;
        p.centre = centre;
        p.shape = shape;
        p.width = mil(widthMils);
        p.height = mil(heightMils);
        p.drill = mil(drillMils);
        p.via = false;
        m_board.pads.push_back(p);
    }
    void via(QPointF centre)
    {
        pad(centre, PadShape::Round, 26, 26, 13);
        m_board.pads.back().via = true;
    }
    // Capital letters of strokes, `heightMils` tall, from the top-left corner.
    void text(QPointF at, const char *letters, double heightMils, double strokeMils)
    {
        const double h = mil(heightMils);
        const double w = 0.6 * h;
        for (const char *c = letters; *c; ++c, at.rx() += w * 1.5) {
            auto line = [&](double x0, double y0, double x1, double y1) {
                m_board.textStrokes.push_back(
                    {at + QPointF(x0 * w, y0 * h), at + QPointF(x1 * w, y1 * h), mil(strokeMils)});
            };
            switch (*c) {
            case 'E':
                line(0, 0, 0, 1), line(0, 0, 1, 0), line(0, 0.5, 0.8, 0.5), line(0, 1, 1, 1);
                break;
            case 'T':
                line(0, 0, 1, 0), line(0.5, 0, 0.5, 1);
                break;
            case 'L':
                line(0, 0, 0, 1), line(0, 1, 1, 1);
                break;
            case 'H':
                line(0, 0, 0, 1), line(1, 0, 1, 1), line(0, 0.5, 1, 0.5);
                break;
            case 'V':
                line(0, 0, 0.5, 1), line(0.5, 1, 1, 0);
                break;
            case 'A':
                line(0, 1, 0.5, 0), line(0.5, 0, 1, 1), line(0.25, 0.55, 0.75, 0.55);
                break;
            case 'N':
                line(0, 1, 0, 0), line(0, 0, 1, 1), line(1, 1, 1, 0);
                break;
            case 'O':
                line(0, 0.2, 0.2, 0), line(0.2, 0, 0.8, 0), line(0.8, 0, 1, 0.2),
                    line(1, 0.2, 1, 0.8), line(1, 0.8, 0.8, 1), line(0.8, 1, 0.2, 1),
                    line(0.2, 1, 0, 0.8), line(0, 0.8, 0, 0.2);
                break;
            default:
                line(0, 0, 1, 1), line(0, 1, 1, 0);
                break;
            }
        }
    }

    // A dual-in-line part: pins pitched 100 mil in two rows 300 mil apart, pin 1 square, each pin
    // routed 0.2 inch out with a 45 degree jog to a via.
    void dualInLine(QPointF origin, int pinsPerRow, double trackMils, SplitMix &random)
    {
        for (int row = 0; row < 2; ++row)
            for (int pin = 0; pin < pinsPerRow; ++pin) {
                const QPointF at = origin + QPointF(mil(100) * pin, mil(300) * row);
                pad(at, row == 0 && pin == 0 ? PadShape::Rect : PadShape::Round, 62, 62, 32);
                if (random.below(4) == 0)
                    continue;
                const double out = row == 0 ? -1 : 1;
                const double jog = (random.below(2) == 0 ? 1 : -1) * mil(30);
                const QPointF a = at + QPointF(0, out * mil(80));
                const QPointF b = a + QPointF(jog, out * std::abs(jog));
                const QPointF c = b + QPointF(0, out * mil(90));
                track({at, a, b, c}, trackMils);
                via(c);
            }
    }

    // A surface-mount part: 24 x 70 mil pads pitched 50 mil in two rows, tracks leaving their
    // outer ends.
    void smallOutline(QPointF origin, int pinsPerRow, double trackMils)
    {
        for (int row = 0; row < 2; ++row)
            for (int pin = 0; pin < pinsPerRow; ++pin) {
                const QPointF at = origin + QPointF(mil(50) * pin, mil(260) * row);
                pad(at, PadShape::Rect, 24, 70);
                const double out = row == 0 ? -1 : 1;
                const QPointF a = at + QPointF(0, out * mil(110));
                if (pin % 2 == 0) {
                    track({at, a}, trackMils);
                    via(a);
                } else {
                    const QPointF b = a + QPointF(mil(25), out * mil(25));
                    track({at, a, b, b + QPointF(0, out * mil(60))}, trackMils);
                    via(b + QPointF(0, out * mil(60)));
                }
            }
    }

    // Parallel tracks at a pitch, with two 45 degree bends, from pads to vias.
    void bus(QPointF origin, int lines, double trackMils, double pitchMils, double runMils)
    {
        for (int i = 0; i < lines; ++i) {
            const double offset = mil(pitchMils) * i;
            const QPointF a = origin + QPointF(0, offset);
            const QPointF b = a + QPointF(mil(runMils) - offset * 0.414, 0);
            const QPointF c = b + QPointF(mil(200), mil(200));
            const QPointF d = c + QPointF(mil(runMils) + offset * 0.414, 0);
            // Pads staggered, as they are wider than the pitch.
            const QPointF start = a - QPointF(mil(60) * (i % 2), 0);
            const QPointF end = d + QPointF(mil(60) * (i % 2), 0);
            pad(start, PadShape::Round, 30, 30);
            track({start, a, b, c, d, end}, trackMils);
            via(end);
        }
    }

    // Wide tracks between oblong drilled pads, with a T junction and a right-angle bend.
    void power(QPointF origin, double trackMils)
    {
        const QPointF p1 = origin;
        const QPointF p2 = origin + QPointF(mil(600), 0);
        const QPointF p3 = origin + QPointF(mil(300), mil(450));
        pad(p1, PadShape::Oblong, 64, 110, 40);
        pad(p2, PadShape::Oblong, 64, 110, 40);
        pad(p3, PadShape::Oblong, 110, 64, 40);
        const QPointF t = QPointF(p3.x(), p1.y());
        track({p1, t, p2}, trackMils);
        track({t, p3}, trackMils * 0.8);
    }

    // Surface-mount pads of small parts joined by tracks at odd angles.
    void passives(QPointF origin, double trackMils, double angleDegrees)
    {
        const double radians = angleDegrees * std::numbers::pi / 180;
        const QPointF a = origin;
        const QPointF b = a + QPointF(mil(90), 0);
        pad(a, PadShape::Rect, 50, 60);
        pad(b, PadShape::Rect, 50, 60);
        const QPointF c = b + QPointF(std::cos(radians), std::sin(radians)) * mil(350);
        pad(c, PadShape::Oblong, 40, 80);
        track({b, c}, trackMils);
        const QPointF d = a + QPointF(0, mil(250));
        pad(d, PadShape::Round, 45, 45);
        track({a, d}, trackMils);
    }

    // A pour with drilled pads in thermal reliefs.
    void pour(QRectF area, int padsAcross)
    {
        m_board.pours.push_back({area, mil(14), mil(12)});
        for (int i = 0; i < padsAcross; ++i)
            pad(area.topLeft() + QPointF(area.width() * (i + 0.5) / padsAcross, area.height() / 2),
                PadShape::Round, 66, 66, 35);
    }

private:
    TrueBoard &m_board;
};

} // namespace

CopperRows drawBoard(const TrueBoard &board)
{
    return paintBoard(board).rows();
}

CopperRows drawNoisyScan(const TrueBoard &board, std::uint64_t seed)
{
    Mask mask = paintBoard(board);
    SplitMix random(seed);
    const int width = mask.width();
    const int height = mask.height();
    // A binomial blur of the copper (about a pixel wide), plus grain, then cut at a level that
    // wanders slowly over the board: edges now eaten away, now grown.
    const std::vector<int> taps = {1, 4, 6, 4, 1};
    std::vector<std::uint16_t> across(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *line = mask.row(y);
        for (int x = 0; x < width; ++x) {
            int sum = 0;
            for (int k = -2; k <= 2; ++k)
                sum += taps[std::size_t(k + 2)] * line[std::clamp(x + k, 0, width - 1)];
            across[std::size_t(y) * std::size_t(width) + std::size_t(x)] = std::uint16_t(sum);
        }
    }
    const double phaseX = random.uniformBetween(0, 6.28);
    const double phaseY = random.uniformBetween(0, 6.28);
    for (int y = 0; y < height; ++y) {
        std::uint8_t *line = mask.row(y);
        for (int x = 0; x < width; ++x) {
            int sum = 0;
            for (int k = -2; k <= 2; ++k)
                sum += taps[std::size_t(k + 2)] *
                       across[std::size_t(std::clamp(y + k, 0, height - 1)) * std::size_t(width) +
                              std::size_t(x)];
            const double level = sum / 256.0;
            const double cut =
                0.5 + 0.12 * std::sin(x / 700.0 + phaseX) * std::cos(y / 900.0 + phaseY);
            line[x] = level + 0.1 * random.normal() > cut ? 1 : 0;
        }
    }
    // Specks: about one per 200 x 200 pixels, copper on bare board or bare board in copper.
    const int specks = std::max(2, int(double(width) * height / 40000));
    for (int i = 0; i < specks; ++i) {
        const QPointF at(random.uniformBetween(0, width), random.uniformBetween(0, height));
        const double r = random.uniformBetween(0.6, 1.8);
        const std::uint8_t value = mask.row(int(at.y()))[int(at.x())] ? 0 : 1;
        mask.paint(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r), value,
                   [&](QPointF p) { return std::hypot(p.x() - at.x(), p.y() - at.y()) <= r; });
    }
    return mask.rows();
}

TrueBoard sampleBoard()
{
    TrueBoard board;
    board.width = 1500;
    board.height = 1100;
    BoardBuilder build(board);
    SplitMix random(3);
    // Single tracks at 0, 90, 45 degrees and 30 degrees, between vias and pads.
    build.via({100, 100});
    build.via({600, 100});
    build.track({{100, 100}, {600, 100}}, 12);
    build.via({700, 80});
    build.track({{700, 80}, {700, 400}}, 20);
    build.pad({700, 400}, PadShape::Round, 40, 40);
    build.track({{100, 200}, {350, 450}}, 10);
    build.via({100, 200});
    build.via({350, 450});
    build.track({{400, 200}, {400 + 220 * 0.866, 200 + 220 * 0.5}}, 16);
    build.pad({400, 200}, PadShape::Round, 50, 50, 28);
    build.pad({400 + 220 * 0.866, 200 + 220 * 0.5}, PadShape::Rect, 60, 60, 30);
    // A T junction with a free end.
    build.track({{850, 100}, {1250, 100}}, 14);
    build.track({{1050, 100}, {1050, 300}}, 14);
    build.via({850, 100});
    build.via({1250, 100});
    // A bus with bends.
    build.bus({850, 380}, 4, 10, 25, 120);
    // Each pad shape, with and without a drill, some with a track.
    build.pad({100, 600}, PadShape::Oblong, 60, 100, 36);
    build.pad({220, 600}, PadShape::Oblong, 100, 50);
    build.pad({360, 600}, PadShape::Rect, 30, 60);
    build.pad({480, 600}, PadShape::Round, 70, 70, 35);
    build.track({{480, 600}, {480, 760}}, 12);
    build.via({480, 760});
    build.passives({600, 560}, 12, 25);
    // A power net and a pour with reliefs.
    build.power({130, 850}, 40);
    build.pour(QRectF(650, 820, 600, 220), 3);
    build.dualInLine({1150, 620}, 3, 12, random);
    build.text({1320, 150}, "ETL", 60, 9);
    return board;
}

TrueBoard realisticBoard(QSize size, std::uint64_t seed)
{
    TrueBoard board;
    board.width = size.width();
    board.height = size.height();
    BoardBuilder build(board);
    SplitMix random(seed);
    const double cell = 700;
    const int across = int(size.width() / cell);
    const int down = int(size.height() / cell);
    for (int cy = 0; cy < down; ++cy)
        for (int cx = 0; cx < across; ++cx) {
            const QPointF o(cx * cell + 60, cy * cell + 60);
            const double trackMils = 8 + 2 * random.below(4);
            switch (random.below(7)) {
            case 0:
                build.dualInLine(o + QPointF(40, 220), 5 + random.below(2), trackMils, random);
                break;
            case 1:
                build.smallOutline(o + QPointF(60, 200), 8, 8);
                break;
            case 2:
                build.bus(o + QPointF(20, 80), 6 + random.below(3), trackMils,
                          25 + 5 * random.below(2), 150);
                break;
            case 3:
                build.power(o + QPointF(60, 100), 30 + 10 * random.below(3));
                break;
            case 4:
                build.pour(QRectF(o + QPointF(10, 60), QSizeF(560, 300 + random.below(150))),
                           2 + random.below(3));
                build.text(o + QPointF(30, 500), "GND", 70, 10);
                break;
            case 5:
                build.passives(o + QPointF(60, 60), trackMils, 15 + 10 * random.below(5));
                build.passives(o + QPointF(300, 300), trackMils + 4, -20 - 10 * random.below(3));
                break;
            default:
                build.text(o + QPointF(20, 60), "LEVANT", 60 + 10 * random.below(3), 8);
                build.text(o + QPointF(20, 300), "HOTEL", 80, 12);
                build.track({o + QPointF(20, 520), o + QPointF(560, 520)}, 50);
                build.pad(o + QPointF(20, 520), PadShape::Round, 80, 80, 40);
                build.pad(o + QPointF(560, 520), PadShape::Round, 90, 90, 45);
                break;
            }
        }
    return board;
}
