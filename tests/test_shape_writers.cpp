#include "OstrelError.h"
#include "formats/AscFormat.h"
#include "formats/GerberFormat.h"
#include "formats/Ipc356Format.h"
#include "formats/KicadFormat.h"
#include "formats/MetricGrid.h"
#include "formats/PcbFormat.h"
#include "formats/RecordWriter.h"

#include <QFile>
#include <QTest>
#include <climits>

namespace {

// A 6 x 5 picture at 600 x 300 dpi: a pixel is 1/600 inch wide and 1/300 inch high.
OutputSettings smallPicture(std::int32_t layer = 1)
{
    OutputSettings settings;
    settings.pictureWidth = 6;
    settings.pictureHeight = 5;
    settings.xres = 600;
    settings.yres = 300;
    settings.layer = layer;
    return settings;
}

// A frame round the picture whose hole holds an island:
//   ######
//   #....#
//   #.##.#
//   #....#
//   ######
const PolygonShape frame{{{0, 0}, {6, 0}, {6, 5}, {0, 5}}, {{{1, 1}, {1, 4}, {5, 4}, {5, 1}}}};
const PolygonShape island{{{2, 2}, {4, 2}, {4, 3}, {2, 3}}, {}};

// The shapes one golden file holds, by kind, in the order a run hands them over; a run hands a
// writer one kind (or objects and the rest), but the records do not depend on that.
struct Shapes
{
    QList<RectShape> rects;
    QList<PolygonShape> polygons;
    QList<TrackSegment> tracks;
    QList<Pad> pads;
};

Pad makePad(QPointF centre, PadShape shape, QSizeF size, double drill = 0, bool via = false,
            double angleDegrees = 0)
{
    Pad pad;
    pad.centre = centre;
    pad.shape = shape;
    pad.width = size.width();
    pad.height = size.height();
    pad.drill = drill;
    pad.via = via;
    pad.angleDegrees = angleDegrees;
    return pad;
}

// A 10 x 8 picture at 600 dpi, square pixels as objects need.
OutputSettings objectPicture()
{
    OutputSettings settings;
    settings.pictureWidth = 10;
    settings.pictureHeight = 8;
    settings.xres = 600;
    settings.yres = 600;
    return settings;
}

// Tracks across, aslant and of nearly the first width; a via and a drilled round pad alike but for
// their use; a surface rectangle; a drilled oblong turned a quarter; and a square of the rest.
const Shapes objects{
    {{0, 7, 2, 8}},
    {{{{0, 7}, {2, 7}, {2, 8}, {0, 8}}, {}}},
    {{{0.5, 1.5}, {6.5, 1.5}, 2}, {{1.5, 2.5}, {4.5, 5.5}, 1.25}, {{9.5, 0.5}, {9.5, 3.25}, 2.01}},
    {makePad({8.5, 1.5}, PadShape::Round, {3, 3}, 1.5, true),
     makePad({2.5, 5.5}, PadShape::Round, {3, 3}, 1.5), makePad({6.5, 6.5}, PadShape::Rect, {2, 3}),
     makePad({8.25, 5.5}, PadShape::Oblong, {4, 2}, 1, false, 90)},
};

QByteArray wholeFile(const OutputFormat &format, const OutputSettings &settings,
                     const Shapes &shapes)
{
    std::string out;
    const auto writer = format.createWriter(settings);
    writer->header(out);
    for (const RectShape &rect : shapes.rects)
        writer->rect(out, rect);
    for (const PolygonShape &polygon : shapes.polygons)
        writer->polygon(out, polygon);
    for (const TrackSegment &track : shapes.tracks)
        writer->trackSegment(out, track);
    for (const Pad &pad : shapes.pads)
        writer->pad(out, pad);
    writer->trailer(out);
    return QByteArray::fromStdString(out);
}

QByteArray readGolden(const QString &name)
{
    QFile file(QStringLiteral(OSTREL_TEST_DATA "/golden/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll().replace("@VERSION@", OSTREL_VERSION)
                                          : QByteArray("<missing>");
}

} // namespace

// Rectangle and polygon records of every format byte for byte, the pixel to nanometre rule of
// the metric formats and its limits, and the layer each format names.
class TestShapeWriters : public QObject
{
    Q_OBJECT

private slots:
    void pixelsToNanometres_data();
    void pixelsToNanometres();
    void positionsToNanometres_data();
    void positionsToNanometres();
    void wholePositionsOnTheGrid();
    void metricLimits_data();
    void metricLimits();
    void goldenFiles_data();
    void goldenFiles();
    void gerberLayers_data();
    void gerberLayers();
    void kicadLayers_data();
    void kicadLayers();
    void pcbSurfacePads_data();
    void pcbSurfacePads();
    void turnedPads_data();
    void turnedPads();
    void poursAreZones();
    void partsAreFootprints();
    void arcsKeepTheirCurve();
    void recordsLongerThanTheirRoom();
};

void TestShapeWriters::pixelsToNanometres_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QList<qint64>>("pixels");
    QTest::addColumn<QList<qint64>>("nanometres");
    QTest::addRow("600 dpi: thirds round to nearest")
        << 600 << QList<qint64>{0, 1, 2, 3, 4960}
        << QList<qint64>{0, 42333, 84667, 127000, 209973333};
    QTest::addRow("254 dpi: a tenth of a millimetre")
        << 254 << QList<qint64>{1, 7, 2147483647} << QList<qint64>{100000, 700000, 214748364700000};
    QTest::addRow("10160000 dpi: halves go up")
        << 10160000 << QList<qint64>{1, 2, 3} << QList<qint64>{3, 5, 8};
    QTest::addRow("1 dpi: products beyond 32 bits")
        << 1 << QList<qint64>{2147483647} << QList<qint64>{54546084633800000};
}

void TestShapeWriters::pixelsToNanometres()
{
    QFETCH(int, dpi);
    QFETCH(QList<qint64>, pixels);
    QFETCH(QList<qint64>, nanometres);
    for (qsizetype k = 0; k < pixels.size(); ++k)
        QCOMPARE(toNanometres(pixels[k], dpi), nanometres[k]);
}

void TestShapeWriters::positionsToNanometres_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<double>("pixels");
    QTest::addColumn<qint64>("nanometres");
    QTest::addRow("600 dpi: a pixel centre") << 600 << 0.5 << qint64(21167);
    QTest::addRow("600 dpi: the last centre of an A4 row") << 600 << 4959.5 << qint64(209952167);
    QTest::addRow("600 dpi: a fraction") << 600 << 7.3 << qint64(309033);
    QTest::addRow("600 dpi: before the picture") << 600 << -0.25 << qint64(-10583);
    QTest::addRow("10160000 dpi: halves go up") << 10160000 << 1.0 << qint64(3);
    QTest::addRow("10160000 dpi: below zero too") << 10160000 << -1.0 << qint64(-2);
    QTest::addRow("1 dpi: products beyond 32 bits")
        << 1 << 2147483647.5 << qint64(54546084646500000);
}

void TestShapeWriters::positionsToNanometres()
{
    QFETCH(int, dpi);
    QFETCH(double, pixels);
    QFETCH(qint64, nanometres);
    QCOMPARE(nanometresAt(pixels, dpi), nanometres);
}

// Objects land exactly on the grid lines the shapes of the same picture use.
void TestShapeWriters::wholePositionsOnTheGrid()
{
    for (const std::int32_t dpi : {1, 254, 300, 600, 1199, 2400, 10160000, 25400000})
        for (std::int64_t pixels = 0; pixels < 5000; ++pixels)
            QCOMPARE(nanometresAt(double(pixels), dpi), toNanometres(pixels, dpi));
}

void TestShapeWriters::metricLimits_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("xres");
    QTest::addColumn<int>("yres");
    QTest::addColumn<bool>("holds");
    // Gerber's %FSLAX46Y46*% reaches 9999.999999 mm, KiCad's 32-bit nanometres 2147.483647 mm.
    QTest::addRow("Gerber, 9982.2 mm wide") << "GBR" << 393 << 1 << 1 << 1 << true;
    QTest::addRow("Gerber, 10007.6 mm wide") << "GBR" << 394 << 1 << 1 << 1 << false;
    QTest::addRow("Gerber, 10007.6 mm high") << "GBR" << 1 << 394 << 600 << 1 << false;
    QTest::addRow("KiCad, 2133.6 mm high") << "KICAD" << 1 << 84 << 1 << 1 << true;
    QTest::addRow("KiCad, 2159.0 mm high") << "KICAD" << 1 << 85 << 1 << 1 << false;
    QTest::addRow("KiCad, 2159.0 mm wide") << "KICAD" << 85 << 1 << 1 << 600 << false;
    QTest::addRow("a pixel of 1 nm") << "GBR" << 1 << 1 << 25400000 << 25400000 << true;
    QTest::addRow("x below 1 nm") << "GBR" << 1 << 1 << 25400001 << 600 << false;
    QTest::addRow("y below 1 nm") << "KICAD" << 1 << 1 << 600 << 25400001 << false;
}

void TestShapeWriters::metricLimits()
{
    QFETCH(QString, format);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, xres);
    QFETCH(int, yres);
    QFETCH(bool, holds);
    OutputSettings settings;
    settings.pictureWidth = width;
    settings.pictureHeight = height;
    settings.xres = xres;
    settings.yres = yres;
    const OutputFormat *outputFormat = formatNamed(format);
    QVERIFY(outputFormat);
    if (holds)
        QVERIFY(outputFormat->createWriter(settings));
    else
        QVERIFY_THROWS_EXCEPTION(OstrelError, outputFormat->createWriter(settings));
}

void TestShapeWriters::goldenFiles_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<OutputSettings>("settings");
    QTest::addColumn<Shapes>("shapes");
    QTest::addColumn<QString>("golden");
    const QList<RectShape> rects{{0, 0, 6, 1}, {0, 1, 1, 4}, {2, 2, 4, 3}};
    OutputSettings numberedOn = smallPicture();
    numberedOn.lineIdBefore = 6;
    QTest::addRow("PCB fills") << "PCB" << smallPicture() << Shapes{rects, {}, {}, {}}
                               << "rects.PCB";
    QTest::addRow("ASC copper pieces, numbered on")
        << "ASC" << numberedOn << Shapes{rects, {}, {}, {}} << "rects.ASC";
    QTest::addRow("Gerber regions, the hole clear, the island on it")
        << "GBR" << smallPicture() << Shapes{{{5, 4, 6, 5}}, {frame, island}, {}, {}}
        << "shapes.gbr";
    QTest::addRow("KiCad filled polygons and rectangles")
        << "KICAD" << smallPicture() << Shapes{{{5, 4, 6, 5}}, {island}, {}, {}}
        << "shapes.kicad_pcb";
    // Each format gets the rest as the kind it holds: PCB rectangles, the others polygons.
    QTest::addRow("PCB objects: tracks, pads, a via, fills")
        << "PCB" << objectPicture() << Shapes{objects.rects, {}, objects.tracks, objects.pads}
        << "objects.PCB";
    QTest::addRow("Gerber objects: draws, flashes, a region")
        << "GBR" << objectPicture() << Shapes{{}, objects.polygons, objects.tracks, objects.pads}
        << "objects.gbr";
    QTest::addRow("KiCad objects: segments, a via, footprints, a polygon")
        << "KICAD" << objectPicture() << Shapes{{}, objects.polygons, objects.tracks, objects.pads}
        << "objects.kicad_pcb";
}

void TestShapeWriters::goldenFiles()
{
    QFETCH(QString, format);
    QFETCH(OutputSettings, settings);
    QFETCH(Shapes, shapes);
    QFETCH(QString, golden);
    QCOMPARE(wholeFile(*formatNamed(format), settings, shapes), readGolden(golden));
}

void TestShapeWriters::gerberLayers_data()
{
    QTest::addColumn<int>("layer");
    QTest::addColumn<QByteArray>("function"); // the file function, empty for none
    QTest::addColumn<bool>("conductor");
    QTest::addRow("no layer") << 0 << QByteArray() << false;
    QTest::addRow("top") << 1 << QByteArray("Copper,L1,Top") << true;
    for (int layer = 2; layer <= 5; ++layer)
        QTest::addRow("inner %d", layer)
            << layer << "Copper,L" + QByteArray::number(layer) + ",Inr" << true;
    QTest::addRow("bottom") << 6 << QByteArray("Copper,L6,Bot") << true;
    QTest::addRow("top legend") << 7 << QByteArray("Legend,Top") << false;
    QTest::addRow("bottom legend") << 8 << QByteArray("Legend,Bot") << false;
}

void TestShapeWriters::gerberLayers()
{
    QFETCH(int, layer);
    QFETCH(QByteArray, function);
    QFETCH(bool, conductor);
    const QByteArray file = wholeFile(gerberFormat(), smallPicture(layer), {});
    QCOMPARE(file.count("%TF.FileFunction,"), function.isEmpty() ? 0 : 1);
    if (!function.isEmpty())
        QVERIFY(file.contains("\n%TF.FileFunction," + function + "*%\n"));
    QCOMPARE(file.contains("\n%TA.AperFunction,Conductor*%\n"), conductor);
}

void TestShapeWriters::kicadLayers_data()
{
    QTest::addColumn<int>("layer");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("innerLayers"); // the board lists In1.Cu to In4.Cu
    const char *const names[] = {"Dwgs.User", "F.Cu", "In1.Cu",  "In2.Cu", "In3.Cu",
                                 "In4.Cu",    "B.Cu", "F.SilkS", "B.SilkS"};
    for (int layer = 0; layer <= 8; ++layer)
        QTest::addRow("layer %d", layer)
            << layer << QByteArray(names[layer]) << (layer >= 2 && layer <= 5);
}

void TestShapeWriters::kicadLayers()
{
    QFETCH(int, layer);
    QFETCH(QByteArray, name);
    QFETCH(bool, innerLayers);
    const QByteArray file =
        wholeFile(kicadFormat(), smallPicture(layer), {{{0, 0, 1, 1}}, {island}, {}, {}});
    QCOMPARE(file.count("(layer \"" + name + "\")"), 2);
    QCOMPARE(file.count("(layer "), 2);
    for (const char *inner : {"(1 \"In1.Cu\" signal)", "(2 \"In2.Cu\" signal)",
                              "(3 \"In3.Cu\" signal)", "(4 \"In4.Cu\" signal)"})
        QCOMPARE(file.contains(inner), innerLayers);
}

void TestShapeWriters::pcbSurfacePads_data()
{
    QTest::addColumn<int>("layer");
    QTest::addColumn<Pad>("pad");
    QTest::addColumn<QByteArray>("records");
    // 600 dpi, 8 rows: x and y in mils are 1.667 x the pixels, y from the bottom edge.
    const Pad round = makePad({2.5, 2.5}, PadShape::Round, {3, 3});
    const Pad oblong = makePad({5.5, 3.5}, PadShape::Oblong, {4, 2});
    const Pad rect = makePad({6.5, 6.5}, PadShape::Rect, {2, 3});
    QTest::addRow("top: a pad") << 1 << rect << QByteArray("FP\r\n11 2 3 5 2 0 1 1\r\nP1\r\n");
    QTest::addRow("bottom: a pad") << 6 << oblong << QByteArray("FP\r\n9 7 7 3 1 0 1 6\r\nP1\r\n");
    QTest::addRow("inner, round: a dot of track")
        << 3 << round << QByteArray("FT\r\n4 9 4 9 5 3 1\r\n");
    QTest::addRow("inner, oblong: a track along it")
        << 3 << oblong << QByteArray("FT\r\n7 7 11 7 3 3 1\r\n");
    QTest::addRow("inner, rectangle: a fill") << 4 << rect << QByteArray("FF\r\n9 0 12 5 4\r\n");
    QTest::addRow("inner, drilled: a pad through every layer")
        << 2 << makePad({2.5, 2.5}, PadShape::Round, {3, 3}, 1.5)
        << QByteArray("FP\r\n4 9 5 5 1 2 1 13\r\nP1\r\n");
}

// Readers take the format's surface pads on the outer copper layers only.
void TestShapeWriters::pcbSurfacePads()
{
    QFETCH(int, layer);
    QFETCH(Pad, pad);
    QFETCH(QByteArray, records);
    OutputSettings settings = objectPicture();
    settings.layer = layer;
    std::string out;
    pcbFormat().createWriter(settings)->pad(out, pad);
    QCOMPARE(QByteArray::fromStdString(out), records);
}

void TestShapeWriters::turnedPads_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<Pad>("pad");
    QTest::addColumn<QByteArray>("part"); // of what the writer writes
    QTest::addColumn<QByteArray>("mark"); // a record's mark
    QTest::addColumn<int>("records");     // and how often it appears
    // 600 dpi: 6 pixels are 0.254 mm. Turned 30 degrees clockwise in the picture (y down): 150
    // counterclockwise as the board is seen.
    const Pad rect = makePad({5, 4}, PadShape::Rect, {6, 3}, 0, false, 30);
    const Pad oblong = makePad({5, 4}, PadShape::Oblong, {3, 6}, 1.5, false, 30);
    QTest::addRow("GBR rectangle")
        << "GBR" << rect
        << QByteArray("%AMPAD10*\n21,1,0.254,0.127,0,0,150*%\n%ADD10PAD10*%\nD10*\n")
        << QByteArray("D03*") << 1;
    // The ends lie 1.5 pixels along the longer side, (-sin 30, -cos 30) with y up; on the
    // apertures' grid of a micrometre.
    QTest::addRow("GBR oblong, drilled")
        << "GBR" << oblong
        << QByteArray("21,1,0.127,0.127,0,0,150*1,1,0.127,-0.032,-0.055*1,1,0.127,0.032,0.055*"
                      "1,0,0.064,0,0*%")
        << QByteArray("D03*") << 1;
    QTest::addRow("KiCad") << "KICAD" << rect << QByteArray("(pad \"1\" smd rect (at 0 0 150)")
                           << QByteArray("(pad ") << 1;
    QTest::addRow("IPC-356") << "IPC356" << rect << QByteArray("X0254Y0127R150") << QByteArray("\n")
                             << 1;
    // Lines side by side across a rectangle; a round pad for a drill and the middle line.
    QTest::addRow("PCB rectangle")
        << "PCB" << rect << QByteArray("FT\r\n") << QByteArray("FT\r\n") << 5;
    QTest::addRow("PCB oblong, drilled")
        << "PCB" << oblong << QByteArray("FP\r\n") << QByteArray("FT\r\n") << 1;
}

void TestShapeWriters::turnedPads()
{
    QFETCH(QString, format);
    QFETCH(Pad, pad);
    QFETCH(QByteArray, part);
    QFETCH(QByteArray, mark);
    QFETCH(int, records);
    QList<const OutputFormat *> formats = outputFormats();
    formats.append(&ipc356Format());
    const auto found = std::find_if(formats.begin(), formats.end(),
                                    [&](const OutputFormat *f) { return f->name == format; });
    QVERIFY(found != formats.end());
    std::string out;
    (*found)->createWriter(objectPicture())->pad(out, pad);
    const QByteArray written = QByteArray::fromStdString(out);
    QVERIFY2(written.contains(part), written.constData());
    QCOMPARE(written.count(mark), records);
}

// A record may be far longer than what is set aside for it: every piece still lands after the
// ones before it, and the records before it stay as they were.
// A KiCad pour is a zone on the layer filled as found, with or without a net; other copper without
// a net stays a graphic polygon. Gerber draws a pour as any other area.
void TestShapeWriters::poursAreZones()
{
    OutputSettings settings = smallPicture(6);
    settings.netCount = 2;
    const auto records = [&](const OutputFormat &format, int net, bool pour) {
        std::string out;
        const auto writer = format.createWriter(settings);
        writer->setNet(net);
        if (pour)
            writer->pour(out, frame);
        else
            writer->polygon(out, frame);
        return QByteArray::fromStdString(out);
    };
    const QByteArray zone = records(kicadFormat(), 0, true);
    QVERIFY2(zone.startsWith("  (zone (net 0) (net_name \"\") (layer \"B.Cu\")"), zone);
    // The outline, then the fill with the hole bridged in.
    QVERIFY2(zone.contains("(polygon\n      (pts\n      (xy 0 0) (xy 0.254 0) (xy 0.254 0.423333) "
                           "(xy 0 0.423333))"),
             zone);
    QCOMPARE(zone.count("(filled_polygon\n      (layer \"B.Cu\")"), 1);
    QCOMPARE(zone.count("(xy "), 4 + 11);
    QVERIFY(records(kicadFormat(), 0, false).startsWith("  (gr_poly"));
    const QByteArray netted = records(kicadFormat(), 2, true);
    QVERIFY(netted.startsWith("  (zone (net 2) (net_name \"N2\") (layer \"B.Cu\")"));
    QCOMPARE(records(kicadFormat(), 2, false), netted);
    QCOMPARE(records(gerberFormat(), 0, true), records(gerberFormat(), 0, false));
}

// A part's pads: in KiCad one footprint, named after the pads alone before it, at the middle of
// its pads, each pad numbered and placed where it lies; in Gerber flashes with the part's
// reference and each pad's number as attributes, removed after the part.
void TestShapeWriters::partsAreFootprints()
{
    std::vector<Pad> part;
    for (int i = 0; i < 3; ++i) {
        part.push_back(makePad({2.5 + 2 * i, 2.5}, PadShape::Rect, {1, 3}));
        part.back().footprint = 1;
        part.back().number = 3 - i;
    }
    const Pad alone = makePad({8.5, 6.5}, PadShape::Round, {2, 2}, 1);
    const auto records = [&](const OutputFormat &format) {
        std::string out;
        const auto writer = format.createWriter(objectPicture());
        writer->pad(out, alone);
        writer->footprint(out, part);
        return QByteArray::fromStdString(out);
    };
    const QByteArray kicad = records(kicadFormat());
    QCOMPARE(kicad.count("(footprint "), 2);
    const QByteArray footprint = kicad.mid(kicad.lastIndexOf("  (footprint "));
    QVERIFY2(footprint.startsWith("  (footprint \"Ostrel:Part\" (layer \"F.Cu\")\n"
                                  "    (at 0.1905 0.105833)\n    (attr smd)\n"),
             footprint);
    QVERIFY(footprint.contains("(fp_text reference \"P2\""));
    QVERIFY(footprint.contains("(fp_text value \"3 pads\""));
    QVERIFY2(footprint.contains("(pad \"3\" smd rect (at -0.084667 0) (size 0.042333 0.127)"),
             footprint);
    QVERIFY(footprint.contains("(pad \"2\" smd rect (at 0 0) (size 0.042333 0.127)"));
    QVERIFY(footprint.contains("(pad \"1\" smd rect (at 0.084667 0) (size 0.042333 0.127)"));
    const QByteArray gerber = records(gerberFormat());
    QCOMPARE(gerber.count("D03*"), 4);
    QVERIFY2(gerber.contains("%TO.C,P2*%\n%TO.P,P2,3*%\n"), gerber);
    QCOMPARE(gerber.count("%TO.P,P2,"), 3);
    QVERIFY(gerber.endsWith("D03*\n%TD.P*%\n%TD.C*%\n"));
    // Formats without parts write each pad alone.
    std::string pcb;
    pcbFormat().createWriter(objectPicture())->footprint(pcb, part);
    QCOMPARE(QByteArray::fromStdString(pcb).count("FP\r\n"), 3);
}

// A half circle over the top of the picture: an arc through its top in KiCad, a clockwise arc
// (Y up) drawn with a round aperture in Gerber, straight pieces where a format has no arcs or
// pixels are not square (the circle would not stay one).
void TestShapeWriters::arcsKeepTheirCurve()
{
    const TrackArc arc{{1, 4}, {4, 1}, {7, 4}, 2};
    const auto records = [&](const OutputFormat &format, const OutputSettings &settings) {
        std::string out;
        format.createWriter(settings)->trackArc(out, arc);
        return QByteArray::fromStdString(out);
    };
    QCOMPARE(records(kicadFormat(), objectPicture()),
             QByteArray("  (arc (start 0.042333 0.169333) (mid 0.169333 0.042333) (end 0.296333 "
                        "0.169333) (width 0.084667) (layer \"F.Cu\") (net 0))\n"));
    const QByteArray gerber = records(gerberFormat(), objectPicture());
    QVERIFY2(gerber.contains("%ADD10C,0.085*%\n"), gerber);
    QVERIFY2(gerber.endsWith("G75*\nX42333Y169333D02*\nG02X296333Y169333I127000J0D01*\nG01*\n"),
             gerber);
    for (const OutputFormat *format : {&kicadFormat(), &gerberFormat(), &pcbFormat()}) {
        OutputSettings settings = format == &pcbFormat() ? objectPicture() : smallPicture();
        settings.pictureWidth = 10;
        settings.pictureHeight = 8;
        const QByteArray pieces = records(*format, settings);
        QVERIFY2(!pieces.contains("(arc") && !pieces.contains("G75") && !pieces.contains("G02"),
                 pieces);
        const int count =
            int(pieces.count("(segment") + pieces.count("D01*") + pieces.count("FT\r\n"));
        QVERIFY2(count == 4, pieces); // within a quarter pixel of a circle 3 pixels wide
    }
}

void TestShapeWriters::recordsLongerThanTheirRoom()
{
    std::string out = "before\n";
    std::string expected = out;
    {
        RecordWriter record(out);
        for (std::int64_t k = 0; k < 300; ++k) {
            const std::int64_t value = (k % 2 ? -1 : 1) * k * 7919 * 104729 * 1299709;
            record.number(value);
            record.text(" ");
            expected += std::to_string(value) + " ";
        }
        const std::string longText(5000, 'x');
        record.text(longText);
        expected += longText;
        for (const std::int32_t value : {-7, 0, 123456789, INT32_MIN}) {
            record.eightDigits(value);
            expected += QString::asprintf("%.8d", value).toStdString();
        }
        record.zeroPadded(42, 10);
        expected += "0000000042";
    }
    QCOMPARE(out, expected);
    {
        RecordWriter empty(out);
    }
    QCOMPARE(out.size(), expected.size());
}

QTEST_APPLESS_MAIN(TestShapeWriters)
#include "test_shape_writers.moc"
