#include "TwoSidedArtwork.h"

#include <algorithm>

Artwork sampleArtwork()
{
    Artwork art;
    art.top = sampleBoard();
    art.bottom.width = art.top.width;
    art.bottom.height = art.top.height;
    int drilled = 0;
    for (const Pad &pad : art.top.pads) {
        if (pad.drill <= 0 || ++drilled % 9 == 0) // every ninth hole the bottom scan loses
            continue;
        Pad ring = pad;
        ring.shape = PadShape::Round;
        ring.width = ring.height = std::max(pad.width, pad.height);
        art.bottom.pads.push_back(ring);
    }
    for (std::size_t i = 0; i + 1 < art.bottom.pads.size(); i += 3)
        art.bottom.tracks.push_back(
            {art.bottom.pads[i].centre, art.bottom.pads[i + 1].centre, 10 * pixelsPerMil});
    // Holes only the bottom shows.
    for (const QPointF at : {QPointF(60, 1050), QPointF(1440, 1040), QPointF(760, 1070)}) {
        Pad via;
        via.centre = at;
        via.width = via.height = 26 * pixelsPerMil;
        via.drill = 13 * pixelsPerMil;
        via.via = true;
        art.bottom.pads.push_back(via);
    }
    return art;
}

namespace {

Pad throughPad(QPointF centre, bool via = false)
{
    Pad pad;
    pad.centre = centre;
    pad.width = pad.height = (via ? 30 : 64) * pixelsPerMil;
    pad.drill = (via ? 14 : 34) * pixelsPerMil;
    pad.via = via;
    return pad;
}

Pad surfacePad(QPointF centre)
{
    Pad pad;
    pad.centre = centre;
    pad.shape = PadShape::Rect;
    pad.width = 40 * pixelsPerMil;
    pad.height = 64 * pixelsPerMil;
    return pad;
}

} // namespace

NetArtwork netArtwork()
{
    NetArtwork n;
    TrueBoard &top = n.art.top, &bottom = n.art.bottom;
    top.width = bottom.width = 1200;
    top.height = bottom.height = 900;
    const double w = 12 * pixelsPerMil;
    const auto through = [&](QPointF at, int net, bool via = false) {
        top.pads.push_back(throughPad(at, via));
        bottom.pads.push_back(throughPad(at, via));
        n.padNets.push_back({at, net});
    };
    const QPointF a1(200, 200), a2(300, 200), a3(400, 200), a4(500, 200);
    const QPointF b1(200, 600), b2(300, 600), b3(400, 600), b4(500, 600);
    const QPointF v1(800, 200), v2(900, 650), p1(150, 800);
    for (const auto &[at, net] :
         {std::pair{a1, 1}, {a2, 2}, {a3, 2}, {a4, 3}, {b1, 1}, {b2, 2}, {b3, 2}, {b4, 4}})
        through(at, net);
    through(v1, 3, true);
    through(v2, 4, true);
    through(p1, 0);
    top.pads.push_back(surfacePad({900, 450}));
    top.pads.push_back(surfacePad({1000, 450}));
    n.padNets.push_back({{900, 450}, 5});
    n.padNets.push_back({{1000, 450}, 5});
    bottom.pads.push_back(surfacePad({800, 400}));
    n.padNets.push_back({{800, 400}, 3});
    top.tracks = {{a1, b1, w},
                  {a2, a3, w},
                  {a4, v1, w},
                  {{900, 450}, {1000, 450}, w},
                  {b4, {600, 780}, w},
                  {v2, {900, 780}, w},
                  // The pour: wider than any track.
                  {{600, 800}, {1100, 800}, 70}};
    bottom.tracks = {{a3, b3, w}, {b2, b3, w}, {v1, {800, 400}, w}};
    return n;
}

SideTransform trueTransform(double degrees, double scale, QPointF offset, const TrueBoard &top,
                            QSize scanSize)
{
    SideTransform t;
    t.angleDegrees = degrees;
    t.scale = scale;
    const QPointF mapped = t.map({scanSize.width() / 2.0, scanSize.height() / 2.0});
    t.dx = top.width / 2.0 + offset.x() - mapped.x();
    t.dy = top.height / 2.0 + offset.y() - mapped.y();
    return t;
}

TrueBoard mirroredScan(const TrueBoard &bottom, const SideTransform &t, QSize scanSize)
{
    TrueBoard scan;
    scan.width = scanSize.width();
    scan.height = scanSize.height();
    for (Pad pad : bottom.pads) {
        pad.centre = t.unmap(pad.centre);
        pad.width /= t.scale;
        pad.height /= t.scale;
        pad.drill /= t.scale;
        scan.pads.push_back(pad);
    }
    for (TrackSegment track : bottom.tracks) {
        track.from = t.unmap(track.from);
        track.to = t.unmap(track.to);
        track.width /= t.scale;
        scan.tracks.push_back(track);
    }
    return scan;
}

QImage pictureOf(const CopperRows &copper, bool mirrored)
{
    QImage picture(copper.width(), copper.height(), QImage::Format_BGR888);
    picture.fill(Qt::white);
    picture.setDotsPerMeterX(23622); // 600 dpi
    picture.setDotsPerMeterY(23622);
    for (std::int32_t r = 0; r < copper.height(); ++r) {
        uchar *line = picture.scanLine(r);
        for (const PixelRun &run : copper.row(r))
            for (std::int32_t c = run.first; c < run.end; ++c) {
                const std::int32_t x = mirrored ? copper.width() - 1 - c : c;
                line[3 * x] = 0x33, line[3 * x + 1] = 0x75, line[3 * x + 2] = 0xC8;
            }
    }
    return picture;
}
