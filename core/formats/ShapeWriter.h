#pragma once

#include "objects/BoardObjects.h"
#include "picture/PictureResolution.h"
#include "shapes/Shapes.h"

#include <QSizeF>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

// What a writer needs besides the shapes, fixed for a run.
struct OutputSettings
{
    std::int32_t pictureWidth = 0; // pixels
    std::int32_t pictureHeight = 0;
    std::int32_t xres = defaultDotsPerInch; // at least 1
    std::int32_t yres = defaultDotsPerInch;
    std::string widthText = "2";   // track width in mils, as typed (digits, or empty)
    std::int32_t layer = 1;        // 1 top copper .. 6 bottom copper, 7/8 overlays; 0 none chosen
    std::int32_t lineIdBefore = 0; // formats that number their records go on after this number
    std::int32_t footprintsBefore = 0; // KiCad numbers its pads' footprints after this many
    std::int32_t netCount = 0;         // the nets N1 .. N<netCount> a board declares
    bool smoothOutlines =
        false; // polygons of few straight edges, not pixel-exact (OutlineSmoother.h)
};

// The name of net `number` (1 and up): "N1", "N2", ...
std::string netName(std::int32_t number);

// Whether the pad stands as plain pads of the formats do: round, or turned by quarter turns.
bool standsUpright(const Pad &pad);

// A pad's extent along x and y: its width and height, swapped after an odd number of quarter
// turns. Throws std::logic_error for a pad that does not stand upright.
QSizeF uprightPadSize(const Pad &pad);

// A pad's turn as board programs count it: degrees counterclockwise as the board is seen, in
// [0, 180) (a pad turned half round is the same pad). Pictures count turns clockwise, y down.
double counterclockwiseTurn(const Pad &pad);

// Turns shapes into the records of one file format. Shapes come in picture pixels (see
// Shapes.h); the writer alone converts them to its units and its direction of y. Every call
// appends whole records, CR LF or LF as the format wants, to `out`.
class ShapeWriter
{
public:
    explicit ShapeWriter(OutputSettings settings) : m_settings(std::move(settings)) {}
    virtual ~ShapeWriter() = default;

    virtual void header(std::string &out) = 0;
    virtual void trailer(std::string &out) = 0;

    // A writer overrides the kinds its format holds (its table row names them); the others
    // are never called for it.
    virtual void track(std::string &out, const TrackShape &track);
    virtual void rect(std::string &out, const RectShape &rect);
    virtual void polygon(std::string &out, const PolygonShape &polygon);
    // A pour: copper with its clearances as holes. Formats without a kind of their own for it
    // write it as a polygon.
    virtual void pour(std::string &out, const PolygonShape &polygon);
    // Recognised objects; sizes and positions in picture pixels.
    virtual void trackSegment(std::string &out, const TrackSegment &track);
    // Formats without arcs (or pictures whose pixels are not square, where a circle would not
    // stay one) write straight pieces within a quarter pixel of it.
    virtual void trackArc(std::string &out, const TrackArc &arc);
    virtual void pad(std::string &out, const Pad &pad);
    // The pads of one part (Pad::footprint), by their numbers. Formats without parts write each
    // pad alone.
    virtual void footprint(std::string &out, std::span<const Pad> pads);

    // The net of the objects and polygons that follow, 1 .. netCount; 0 (the start) is none.
    // Formats that carry nets write it.
    void setNet(std::int32_t net) { m_net = net; }

    // The number of the last record written, lineIdBefore when none was.
    virtual std::int32_t lastLineId() const { return m_settings.lineIdBefore; }

    // Takes the records in hand away (and empties `out`) when one long shape has made them
    // large, so that a polygon of millions of corners never sits in memory as text whole.
    void setFlush(std::function<void(std::string &out)> flush) { m_flush = std::move(flush); }

protected:
    const OutputSettings &settings() const { return m_settings; }
    std::int32_t net() const { return m_net; }
    // Writers call it between the pieces of a long shape, never inside a record.
    void mayFlush(std::string &out)
    {
        if (m_flush && out.size() >= flushBytes)
            m_flush(out);
    }

private:
    static constexpr std::size_t flushBytes = 1 << 20;

    OutputSettings m_settings;
    std::int32_t m_net = 0;
    std::function<void(std::string &)> m_flush;
};
