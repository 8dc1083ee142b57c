#!/usr/bin/python3
"""Has KiCad's own Python module (pcbnew) load a board and prints what it holds.

    kicad_board.py FILE COLUMNS ROWS PIXEL_WIDTH PIXEL_HEIGHT [pads]

Prints, with KiCad's own figures:

    copper_layers N
    shape LAYER KIND FILLED WIDTH AREA     one a line: a graphic shape, AREA in square nm
    ...
    zone LAYER NET AREA                    one a line: a zone, NET its name or "-", AREA of its
                                           fill in square nm
    track LAYER X1 Y1 X2 Y2 WIDTH          one a line: a track segment
    arc LAYER X1 Y1 XM YM X2 Y2 WIDTH      one a line: a track arc through XM YM to X2 Y2
    via X Y SIZE DRILL FROM TO THROUGH     THROUGH is "through" for a through via
    pad REF SHOWN SIDE X Y SHAPE W H DRILL ATTR LAYERS TURN NUMBER
                                           one a line for each pad of each footprint: SHOWN
                                           "shown" or "hidden" (the reference), SIDE the
                                           footprint's layer, LAYERS the pad's, comma-separated,
                                           "*.Cu" for every copper layer, TURN its orientation in
                                           degrees as KiCad holds it, NUMBER the pad's in its
                                           footprint
    pixels
    ROW                                    ROWS lines of COLUMNS digits each

With "pads", the digits count the pads that hold the centre instead of the graphic shapes and
zone fills.

Lengths and positions in nm. A digit counts the graphic shapes and zone fills that hold the
centre of that pixel, by KiCad's own hit tests, on a grid of COLUMNS x ROWS pixels of
PIXEL_WIDTH x PIXEL_HEIGHT
nm from (0, 0), y down.
Exit status 0, or 1 when KiCad cannot load the board.
"""
import sys

import pcbnew


def area(shape):
    if shape.GetShape() == pcbnew.SHAPE_T_RECT:
        start, end = shape.GetStart(), shape.GetEnd()
        return abs((end.x - start.x) * (end.y - start.y))
    if shape.GetShape() == pcbnew.SHAPE_T_POLY:
        return int(shape.GetPolyShape().Area())
    return 0


def pad_layers(board, pad):
    """The pad's layers by name, every copper layer together as "*.Cu"."""
    layers = list(pad.GetLayerSet().Seq())
    copper = [layer for layer in layers if pcbnew.IsCopperLayer(layer)]
    names = []
    if len(copper) == len(list(pcbnew.LSET.AllCuMask().Seq())):
        names = ["*.Cu"]
        layers = [layer for layer in layers if not pcbnew.IsCopperLayer(layer)]
    return ",".join(names + [board.GetStandardLayerName(layer) for layer in layers])


def print_objects(board):
    layer = board.GetStandardLayerName
    for track in board.GetTracks():
        if track.GetClass() == "PCB_VIA":
            at = track.GetPosition()
            print("via", at.x, at.y, track.GetWidth(), track.GetDrillValue(),
                  layer(track.TopLayer()), layer(track.BottomLayer()),
                  "through" if track.GetViaType() == pcbnew.VIATYPE_THROUGH else "blind")
        elif track.GetClass() == "PCB_ARC":
            start, middle, end = track.GetStart(), track.GetMid(), track.GetEnd()
            print("arc", layer(track.GetLayer()), start.x, start.y, middle.x, middle.y, end.x,
                  end.y, track.GetWidth())
        else:
            start, end = track.GetStart(), track.GetEnd()
            print("track", layer(track.GetLayer()), start.x, start.y, end.x, end.y,
                  track.GetWidth())
    for footprint in board.GetFootprints():
        shown = "shown" if footprint.Reference().IsVisible() else "hidden"
        for pad in footprint.Pads():
            at, size = pad.GetPosition(), pad.GetSize()
            print("pad", footprint.GetReference(), shown, layer(footprint.GetLayer()), at.x, at.y,
                  pad.ShowPadShape(), size.x, size.y, pad.GetDrillSizeX(), pad.ShowPadAttr(),
                  pad_layers(board, pad), "%g" % round(pad.GetOrientationDegrees(), 3),
                  pad.GetNumber())


def main():
    if len(sys.argv) not in (6, 7) or sys.argv[6:] not in ([], ["pads"]):
        raise SystemExit(__doc__)
    path = sys.argv[1]
    columns, rows, pixel_width, pixel_height = (int(a) for a in sys.argv[2:6])
    try:
        board = pcbnew.LoadBoard(path)
    except Exception as error:  # pcbnew raises its parser's IO_ERROR as a plain exception
        sys.stderr.write("KiCad cannot load %s: %s\n" % (path, error))
        raise SystemExit(1)
    print("copper_layers", board.GetCopperLayerCount())
    shapes = list(board.GetDrawings())
    for shape in shapes:
        print("shape", board.GetStandardLayerName(shape.GetLayer()), shape.ShowShape(),
              "filled" if shape.IsFilled() else "outline", shape.GetWidth(), area(shape))
    zones = list(board.Zones())
    for zone in zones:
        print("zone", board.GetStandardLayerName(zone.GetLayer()), zone.GetNetname() or "-",
              int(zone.GetFilledPolysList(zone.GetLayer()).Area()))
    print_objects(board)
    print("pixels")
    if sys.argv[6:] == ["pads"]:
        shapes = [pad for footprint in board.GetFootprints() for pad in footprint.Pads()]
        zones = []
    boxes = [(shape, shape.GetBoundingBox()) for shape in shapes]
    zone_boxes = [(zone, zone.GetBoundingBox()) for zone in zones]
    for row in range(rows):
        digits = []
        for column in range(columns):
            centre = pcbnew.wxPoint(column * pixel_width + pixel_width // 2,
                                    row * pixel_height + pixel_height // 2)
            held = sum(1 for shape, box in boxes
                       if box.Contains(centre) and shape.HitTest(centre, 0))
            held += sum(1 for zone, box in zone_boxes
                        if box.Contains(centre) and zone.HitTestFilledArea(zone.GetLayer(),
                                                                           centre, 0))
            digits.append(str(held))
        print("".join(digits))


if __name__ == "__main__":
    main()
