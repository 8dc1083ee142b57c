#!/usr/bin/python3
"""Has KiCad's own Python module (pcbnew) load a board and prints what it holds.

    kicad_board.py FILE COLUMNS ROWS PIXEL_WIDTH PIXEL_HEIGHT

Prints, with KiCad's own figures:

    copper_layers N
    shape LAYER KIND FILLED WIDTH AREA     one a line: a graphic shape, AREA in square nm
    ...
    pixels
    ROW                                    ROWS lines of COLUMNS digits each

A digit counts the shapes that hold the centre of that pixel, by KiCad's own hit test, on a grid
of COLUMNS x ROWS pixels of PIXEL_WIDTH x PIXEL_HEIGHT nm from (0, 0), y down.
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


def main():
    if len(sys.argv) != 6:
        raise SystemExit(__doc__)
    path = sys.argv[1]
    columns, rows, pixel_width, pixel_height = (int(a) for a in sys.argv[2:])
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
    print("pixels")
    boxes = [(shape, shape.GetBoundingBox()) for shape in shapes]
    for row in range(rows):
        digits = []
        for column in range(columns):
            centre = pcbnew.wxPoint(column * pixel_width + pixel_width // 2,
                                    row * pixel_height + pixel_height // 2)
            digits.append(str(sum(1 for shape, box in boxes
                                  if box.Contains(centre) and shape.HitTest(centre, 0))))
        print("".join(digits))


if __name__ == "__main__":
    main()
