#include "RealBoards.h"

#include "SplitMix.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace {

struct Family
{
    const char *library;
    const char *pattern;
    int count;
};

// Common parts, a few of each family a board.
const Family families[] = {
    {"Package_SO", R"(^SOIC-(8|14|16)_3\.9x[\d.]+mm_P1\.27mm\.kicad_mod$)", 2},
    {"Package_SO", R"(^TSSOP-(14|16|20)_4\.4x[\d.]+mm_P0\.65mm\.kicad_mod$)", 2},
    {"Package_QFP", R"(^LQFP-(32|48)_7x7mm_P0\.(8|5)mm\.kicad_mod$)", 1},
    {"Resistor_SMD", R"(^R_(0603_1608|0805_2012)Metric\.kicad_mod$)", 3},
    {"Capacitor_SMD", R"(^C_(0603_1608|0805_2012)Metric\.kicad_mod$)", 3},
    {"Package_TO_SOT_SMD", R"(^SOT-23(-5|-6)?\.kicad_mod$)", 2},
    {"Package_DIP", R"(^DIP-(8|14|16)_W7\.62mm\.kicad_mod$)", 1},
    {"Connector_PinHeader_2.54mm", R"(^PinHeader_[12]x0[3-8]_P2\.54mm_Vertical\.kicad_mod$)", 2},
    {"Connector_PCBEdge",
     R"(^Samtec_MECF-(05|08)-0_-(NP-)?L-DV_2x\d+_P1\.27mm(_Polarized)?_Edge)"
     R"(\.kicad_mod$)",
     1},
};

QPointF turned(QPointF p, double degrees)
{
    const double a = degrees * std::numbers::pi / 180;
    return {p.x() * std::cos(a) - p.y() * std::sin(a), p.x() * std::sin(a) + p.y() * std::cos(a)};
}

// How far p lies outside the pad's outline (negative inside), its corners taken sharp.
double outsidePad(const Pad &pad, QPointF p)
{
    const QPointF local = turned(p - pad.centre, -pad.angleDegrees);
    const double x = std::abs(local.x());
    const double y = std::abs(local.y());
    const double hw = pad.width / 2;
    const double hh = pad.height / 2;
    switch (pad.shape) {
    case PadShape::Round:
        return std::hypot(x, y) - hw;
    case PadShape::Rect:
        return x <= hw || y <= hh ? std::max(x - hw, y - hh) : std::hypot(x - hw, y - hh);
    case PadShape::Oblong:
        return hw >= hh ? distanceToSegment({x, y}, {0, 0}, {hw - hh, 0}) - hh
                        : distanceToSegment({x, y}, {0, 0}, {0, hh - hw}) - hw;
    }
    return 0;
}

// Which object owns each pixel of copper: new copper keeps the clearance from all but its own.
class Occupancy
{
public:
    Occupancy(int width, int height, double clearance)
        : m_width(width), m_height(height), m_clearance(clearance),
          m_owner(std::size_t(width) * std::size_t(height), 0)
    {
    }

    // Visits the pixels (x, y) within the box whose centre passes `inside`, as long as `visit`
    // returns true; false if one did not.
    template <class Inside, class Visit> bool forEach(QRectF box, Inside &&inside, Visit &&visit)
    {
        const int x0 = std::max(0, int(std::floor(box.left())));
        const int x1 = std::min(m_width, int(std::ceil(box.right())) + 1);
        const int y0 = std::max(0, int(std::floor(box.top())));
        const int y1 = std::min(m_height, int(std::ceil(box.bottom())) + 1);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (inside(QPointF(x + 0.5, y + 0.5)) &&
                    !visit(m_owner[std::size_t(y) * std::size_t(m_width) + std::size_t(x)]))
                    return false;
        return true;
    }

    bool strokeFree(QPointF a, QPointF b, double width, int owner)
    {
        const double r = width / 2 + m_clearance;
        return withinBoard(a, r) && withinBoard(b, r) &&
               forEach(
                   boxAround(a, b, r), [&](QPointF p) { return distanceToSegment(p, a, b) <= r; },
                   [&](int o) { return o == 0 || o == owner; });
    }
    // Copper is marked as it is; a test keeps the clearance.
    void markStroke(QPointF a, QPointF b, double width, int owner)
    {
        const double r = width / 2;
        forEach(
            boxAround(a, b, r), [&](QPointF p) { return distanceToSegment(p, a, b) <= r; },
            [&](int &o) {
                o = owner;
                return true;
            });
    }
    void markPad(const Pad &pad, int owner)
    {
        const double reach = std::hypot(pad.width, pad.height) / 2;
        forEach(
            QRectF(pad.centre.x() - reach, pad.centre.y() - reach, 2 * reach, 2 * reach),
            [&](QPointF p) { return outsidePad(pad, p) <= 0; },
            [&](int &o) {
                o = owner;
                return true;
            });
    }
    void markBox(QRectF box, int owner)
    {
        forEach(
            box, [](QPointF) { return true; },
            [&](int &o) {
                o = owner;
                return true;
            });
    }

private:
    bool withinBoard(QPointF p, double r) const
    {
        return p.x() - r >= 0 && p.y() - r >= 0 && p.x() + r <= m_width && p.y() + r <= m_height;
    }
    static QRectF boxAround(QPointF a, QPointF b, double r)
    {
        return QRectF(a, b).normalized().adjusted(-r, -r, r, r);
    }

    int m_width;
    int m_height;
    double m_clearance;
    std::vector<int> m_owner;
};

class Layout
{
public:
    Layout(const RealBoardPlan &plan) : m_plan(plan), m_random(plan.seed) {}

    TrueBoard build(const std::vector<Footprint> &parts)
    {
        placeParts(parts);
        placePour();
        m_board.width = int(std::ceil(px(m_plan.widthMm)));
        m_board.height = int(std::ceil(m_bottom + px(margin)));
        Occupancy occupied(m_board.width, m_board.height, px(clearance));
        for (std::size_t k = 0; k < m_board.pads.size(); ++k)
            occupied.markPad(m_board.pads[k], int(k) + 1);
        for (const TruePour &pour : m_board.pours)
            occupied.markBox(pour.area, -1);
        for (std::size_t k = 0; k < m_board.pads.size(); ++k)
            if (!inPour(m_board.pads[k].centre) && m_random.below(100) < 88)
                route(k, occupied);
        return std::move(m_board);
    }

private:
    static constexpr double margin = 1.5;    // mm: board edge to copper
    static constexpr double clearance = 0.2; // mm: between unjoined copper
    static constexpr double room = 3.0;      // mm: round each part for its tracks

    double px(double mm) const { return mm * m_plan.dotsPerInch / 25.4; }

    bool inPour(QPointF p) const
    {
        return std::any_of(m_board.pours.begin(), m_board.pours.end(),
                           [&](const TruePour &pour) { return pour.area.contains(p); });
    }

    void addPad(const FootprintPad &source, QPointF centre, double turn)
    {
        Pad pad;
        pad.centre = centre;
        pad.width = px(source.size.width());
        pad.height = px(source.size.height());
        pad.drill = px(source.drill);
        switch (source.shape) {
        case FootprintPad::Rect:
        case FootprintPad::RoundRect:
            pad.shape = PadShape::Rect;
            break;
        case FootprintPad::Oval:
            pad.shape = pad.width == pad.height ? PadShape::Round : PadShape::Oblong;
            break;
        case FootprintPad::Circle:
            pad.shape = PadShape::Round;
            pad.height = pad.width;
            break;
        }
        // Quarter turns swap the sides instead: found pads lie along x or y.
        double angle = std::fmod(source.angleDegrees + turn + 360, 180);
        if (std::abs(angle - 90) < 1e-6) {
            std::swap(pad.width, pad.height);
            angle = 0;
        }
        pad.angleDegrees = pad.shape == PadShape::Round || angle < 1e-6 ? 0 : angle;
        m_board.padCorners.resize(m_board.pads.size(), 0.0);
        m_board.padCorners.push_back(source.shape == FootprintPad::RoundRect
                                         ? source.cornerRatio * std::min(pad.width, pad.height)
                                         : 0.0);
        m_partOf.push_back(m_partCentres.size());
        m_board.pads.push_back(pad);
        m_board.padParts.push_back(m_part);
    }

    // Shelves left to right, top to bottom, each part turned 0, 90 or 45 degrees.
    void placeParts(const std::vector<Footprint> &parts)
    {
        double x = px(margin);
        double shelfTop = px(margin);
        double shelfHeight = 0;
        for (const Footprint &part : parts) {
            if (part.pads.empty())
                continue;
            const int pick = m_random.below(100);
            const double turn = pick < 45 ? 0 : pick < 80 ? 90 : 45;
            QRectF box;
            for (const FootprintPad &pad : part.pads) {
                const double reach = std::hypot(pad.size.width(), pad.size.height()) / 2;
                const QPointF c = turned(pad.at, turn);
                box |= QRectF(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach);
            }
            box = QRectF(px(box.left()), px(box.top()), px(box.width()), px(box.height()))
                      .adjusted(-px(room), -px(room), px(room), px(room));
            if (x + box.width() > px(m_plan.widthMm - margin) && x > px(margin)) {
                x = px(margin);
                shelfTop += shelfHeight;
                shelfHeight = 0;
            }
            const QPointF origin(x - box.left(), shelfTop - box.top());
            ++m_part;
            for (const FootprintPad &pad : part.pads)
                addPad(pad, origin + turned(pad.at, turn) * px(1), turn);
            m_partCentres.push_back(origin + box.center());
            x += box.width();
            shelfHeight = std::max(shelfHeight, box.height());
        }
        m_bottom = shelfTop + shelfHeight;
    }

    // A pour across the board below the parts, round a row of header pins and a pair of chip
    // pads, each tied in by four spokes.
    void placePour()
    {
        const double top = m_bottom + px(1);
        const QRectF area(px(margin), top, px(m_plan.widthMm - 2 * margin), px(9));
        m_board.pours.push_back({area, px(0.5), px(0.5)});
        m_partCentres.push_back(area.center());
        FootprintPad pin;
        pin.shape = FootprintPad::Circle;
        pin.size = {1.7, 1.7};
        pin.drill = 1.0;
        const int pins = int((m_plan.widthMm - 2 * margin - 16) / 2.54);
        ++m_part;
        for (int i = 0; i < pins; ++i)
            addPad(pin, area.topLeft() + QPointF(px(4 + 2.54 * i), px(3)), 0);
        FootprintPad chip;
        chip.shape = FootprintPad::RoundRect;
        chip.size = {1.0, 1.45};
        chip.cornerRatio = 0.25;
        ++m_part;
        for (int i = 0; i < 2; ++i)
            addPad(chip, area.topRight() + QPointF(-px(6 - 1.9 * i), px(6)), 0);
        m_bottom = area.bottom();
        placeTightPour();
    }

    // A second pour with narrow clearances round a two-row header and two small chips standing
    // up: between neighbouring clearances the pour narrows to thin necks.
    void placeTightPour()
    {
        const double top = m_bottom + px(1.5);
        const QRectF area(px(margin), top, px(m_plan.widthMm - 2 * margin), px(8.5));
        m_board.pours.push_back({area, px(0.3), px(0.4)});
        m_partCentres.push_back(area.center());
        FootprintPad pin;
        pin.shape = FootprintPad::Circle;
        pin.size = {1.7, 1.7};
        pin.drill = 1.0;
        const int pins = int((m_plan.widthMm - 2 * margin - 14) / 2.54);
        ++m_part;
        for (int row = 0; row < 2; ++row)
            for (int i = 0; i < pins; ++i)
                addPad(pin, area.topLeft() + QPointF(px(3 + 2.54 * i), px(2.6 + 2.54 * row)), 0);
        FootprintPad chip;
        chip.shape = FootprintPad::RoundRect;
        chip.size = {0.8, 0.95};
        chip.cornerRatio = 0.25;
        for (int part = 0; part < 2; ++part) {
            ++m_part;
            for (int i = 0; i < 2; ++i)
                addPad(chip, area.topRight() + QPointF(-px(6 - 2.4 * part), px(2.8 + 1.6 * i)), 90);
        }
        m_bottom = area.bottom();
    }

    // A track from the pad out of whichever side has room, with a 45 degree jog or a curve now
    // and then, to a via.
    void route(std::size_t k, Occupancy &occupied)
    {
        const Pad &pad = m_board.pads[k];
        const int owner = int(k) + 1;
        const double shortSide = std::min(pad.width, pad.height);
        const double width =
            std::min(px(m_random.pick(QList<double>{0.2, 0.25, 0.3, 0.4})), 0.85 * shortSide);
        if (width < px(0.12))
            return;
        // The pad's own axes, outward first (away from its part's centre).
        const QPointF away = pad.centre - m_partCentres[m_partOf[k]];
        std::vector<QPointF> directions;
        for (int q = 0; q < 4; ++q)
            directions.push_back(turned(QPointF(1, 0), pad.angleDegrees + 90 * q));
        std::sort(directions.begin(), directions.end(), [&](QPointF a, QPointF b) {
            return QPointF::dotProduct(a, away) > QPointF::dotProduct(b, away);
        });
        std::shuffle(directions.begin() + 1, directions.end(), RandomBits{m_random});
        if (m_random.below(4) == 0)
            std::swap(directions[0], directions[1]);
        const double via = px(0.6);
        for (const QPointF out : directions) {
            const double edge =
                std::abs(QPointF::dotProduct(out, turned({1, 0}, pad.angleDegrees))) > 0.5
                    ? pad.width / 2
                    : pad.height / 2;
            std::vector<QPointF> path{
                pad.centre, pad.centre + out * (edge + px(m_random.uniformBetween(0.8, 1.8)))};
            const int bend = m_random.below(10);
            const bool curve = bend >= 4 && bend < 6;
            if (bend < 4) {
                const QPointF side = turned(out, m_random.below(2) ? 45 : -45);
                path.push_back(path.back() + side * px(m_random.uniformBetween(0.6, 1.4)));
            } else if (curve) {
                // A quarter circle, as a curve is routed, in 9 degree steps.
                const double sign = m_random.below(2) ? 1 : -1;
                const double radius = px(m_random.uniformBetween(1.0, 2.0));
                const QPointF normal = turned(out, 90 * sign);
                const QPointF centre = path.back() + normal * radius;
                for (int step = 1; step <= 10; ++step)
                    path.push_back(centre + turned(-normal, sign * 9 * step) * radius);
            }
            bool free = true;
            for (std::size_t i = 0; i + 1 < path.size() && free; ++i)
                free = occupied.strokeFree(path[i], path[i + 1], width, owner);
            free = free && occupied.strokeFree(path.back(), path.back(), via, owner);
            if (!free)
                continue;
            for (std::size_t i = 0; i + 1 < path.size(); ++i) {
                m_board.curved.resize(m_board.tracks.size(), false);
                m_board.curved.push_back(curve && i > 0);
                m_board.tracks.push_back({path[i], path[i + 1], width});
                occupied.markStroke(path[i], path[i + 1], width, owner);
            }
            Pad v;
            v.centre = path.back();
            v.width = v.height = via;
            v.drill = px(0.3);
            v.via = true;
            m_board.pads.push_back(v);
            m_board.padParts.push_back(-1);
            m_partOf.push_back(m_partOf[k]);
            occupied.markStroke(v.centre, v.centre, via, owner);
            return;
        }
    }

    // SplitMix as a UniformRandomBitGenerator, for std::shuffle.
    struct RandomBits
    {
        using result_type = std::uint64_t;
        SplitMix &random;
        static constexpr result_type min() { return 0; }
        static constexpr result_type max() { return ~result_type(0); }
        result_type operator()() { return random.next(); }
    };

    const RealBoardPlan &m_plan;
    SplitMix m_random;
    TrueBoard m_board;
    std::vector<QPointF> m_partCentres;
    std::vector<std::size_t> m_partOf; // by pad
    int m_part = 0;                    // the part being placed, counted from 1
    double m_bottom = 0;
};

} // namespace

std::vector<Footprint> sampleFootprints(const QString &root, std::uint64_t seed)
{
    const QDir folder(root);
    if (!folder.exists())
        throw std::runtime_error(
            "no KiCad footprints at " + root.toStdString() +
            ": install Debian's kicad-footprints package (or name the folder holding the "
            ".pretty libraries)");
    SplitMix random(seed);
    std::vector<Footprint> parts;
    for (const Family &family : families) {
        const QString library = QString::fromLatin1(family.library) + QStringLiteral(".pretty");
        const QRegularExpression pattern(QString::fromLatin1(family.pattern));
        QStringList names = QDir(folder.filePath(library)).entryList(QDir::Files, QDir::Name);
        names = names.filter(pattern);
        if (names.isEmpty())
            throw std::runtime_error("no footprint matching " + std::string(family.pattern) +
                                     " in " + folder.filePath(library).toStdString() +
                                     ": is kicad-footprints installed whole?");
        for (int i = 0; i < family.count; ++i) {
            const QString path = folder.filePath(library + '/' + random.pick(names));
            auto footprint = readFootprint(path);
            if (!footprint)
                throw std::runtime_error("cannot read the footprint " + path.toStdString());
            parts.push_back(std::move(*footprint));
        }
    }
    // Mixed, so that neighbours differ from board to board.
    for (std::size_t i = parts.size(); i > 1; --i)
        std::swap(parts[i - 1], parts[std::size_t(random.below(int(i)))]);
    return parts;
}

TrueBoard realGeometryBoard(const std::vector<Footprint> &parts, const RealBoardPlan &plan)
{
    return Layout(plan).build(parts);
}
