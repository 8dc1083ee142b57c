#!/usr/bin/python3
"""Has pcb-rnd load a "PCB FILE 4" or PADS ASCII board and prints the objects it read.

    pcbrnd_objects.py FILE LAYER

pcb-rnd moves a board when it loads it and turns y round. To undo that, it loads a copy of FILE
with one marker line added: from (0, 0) to (1, 0) mil, 0.5 mil wide (a width our files never
have), on LAYER (the PCB layer or PADS level). The objects are printed in the file's own mils,
one a line, in the order pcb-rnd holds them:

    line LAYER X1 Y1 X2 Y2 WIDTH
    polygon LAYER X Y X Y ...
    loop LAYER X Y X Y ...
    pad SIDES X Y SHAPE WIDTH HEIGHT HOLE

A pad (pcb-rnd's padstack: a free pad or a via) is its copper: SIDES the copper layers it lies
on, "+"-joined from bottom, intern and top; SHAPE round, oblong (a round-capped line) or rect.

LAYER is the number given when the object lies on the marker's layer, else "?" and pcb-rnd's
name of its layer (pcb-rnd gives each PADS level a documentation layer of its own). pcb-rnd reads a closed PADS copper piece as its outline, as lines of width 0;
"loop" is such a closed chain of lines, joined again. A PADS copy also gets an empty line before
the first line item: pcb-rnd 3.0.6 misreads an item that directly follows a *REMARK* line.
pcb-rnd reports a pad whose plane field keeps it clear of power planes (the field's usual value)
as an error; that report alone is no error.

Exit status 0, or 1 with pcb-rnd's messages on stderr.
"""
import os
import re
import subprocess
import sys
import tempfile

NM_PER_MIL = 25400
MARKER_WIDTH_NM = NM_PER_MIL // 2
UNIT_NM = {"": 1, "nm": 1, "um": 1e3, "mm": 1e6, "cm": 1e7, "m": 1e9, "mil": NM_PER_MIL,
           "in": NM_PER_MIL * 1000, "inch": NM_PER_MIL * 1000}
# PADS levels have no layers of their own in pcb-rnd: each gets a documentation layer.
DUMMY_LAYER = re.compile(r"invalid layer id \d+ .*creating a dummy doc layer")
CLEARS_PLANES = re.compile(r"^E: pin clears PWR/GND, ")


def with_marker(data, layer):
    """The file's bytes with the marker line (and for PADS the empty line) added."""
    lines = data.splitlines(keepends=True)
    if data.startswith(b"PCB FILE"):
        marker = b"FT\r\n0 0 1 0 0.5 %d 1\r\n" % layer
        return b"".join(lines[:1]) + marker + b"".join(lines[1:])
    if data.startswith(b"!PADS-"):
        first_item = next(i for i, line in enumerate(lines)
                          if i > 0 and not line.startswith(b"*"))
        marker = (b"\r\nOSTRELMARKER LINES 0 0 1\r\nOPEN 2 0.5 %d\r\n0 0\r\n1 0\r\n" % layer)
        return b"".join(lines[:first_item]) + marker + b"".join(lines[first_item:])
    raise SystemExit("pcbrnd_objects: %s is neither PCB FILE 4 nor PADS ASCII" % sys.argv[1])


class Node:
    def __init__(self, name):
        self.name, self.children, self.attributes, self.rows = name, [], {}, []

    def child(self, prefix):
        return next((c for c in self.children if c.name.startswith(prefix)), None)


def read_attributes(node, text):
    for part in text.split(";"):
        if "=" in part:
            key, value = part.split("=", 1)
            node.attributes[key.strip()] = value.strip().strip("{}")


def parse_lihata(text):
    """The nesting of a lihata board as pcb-rnd writes it: one item, row or closing a line."""
    root = Node("")
    stack = [root]
    for line in (raw.strip() for raw in text.splitlines()):
        if not line or line.startswith("#"):
            continue
        if line == "}":
            stack.pop()
        elif line.endswith("{"):
            node = Node(line[:-1].strip().strip("{}"))
            stack[-1].children.append(node)
            stack.append(node)
        elif line.startswith("{") and line.endswith("}"):
            stack[-1].rows.append([f.strip() for f in line[1:-1].split(";") if f.strip()])
        elif (inline := re.match(r"^(\{[^}]*\}|[^{=]+?)\s*\{(.*)\}$", line)):
            node = Node(inline.group(1).strip("{}"))
            read_attributes(node, inline.group(2))
            stack[-1].children.append(node)
        elif "=" in line:
            read_attributes(stack[-1], line)
        else:
            stack[-1].rows.append([line])
    return root


def nanometres(text):
    match = re.fullmatch(r"([-+]?[0-9.]+(?:e[-+]?\d+)?)\s*([a-z]*)", text.strip())
    return round(float(match.group(1)) * UNIT_NM[match.group(2)])  # pcb-rnd counts whole nm


def board_layers(lihata):
    board = lihata.child("ha:pcb-rnd-board-v")
    layers = board.child("ha:data").child("li:layers")
    for index, layer in enumerate(layers.children):
        objects = layer.child("li:objects")
        yield (index, layer.name.split(":", 1)[1]), (objects.children if objects else [])


def padstack_prototypes(lihata):
    """Per prototype: its hole's diameter, the sides its copper lies on, its copper's shape."""
    board = lihata.child("ha:pcb-rnd-board-v")
    prototypes = board.child("ha:data").child("li:padstack_prototypes")
    for prototype in prototypes.children if prototypes else []:
        sides, shapes = set(), set()
        for shape in prototype.child("li:shape").children:
            mask = shape.child("ha:layer_mask").attributes
            if mask.get("copper") != "1":
                continue
            sides |= {side for side in ("bottom", "intern", "top") if mask.get(side) == "1"}
            if (circle := shape.child("ha:ps_circ")) is not None:
                dia = nanometres(circle.attributes["dia"])
                shapes.add(("round", dia, dia))
            elif (line := shape.child("ha:ps_line")) is not None:
                a = line.attributes
                x1, y1, x2, y2, thickness = (nanometres(a[k]) for k in
                                             ("x1", "y1", "x2", "y2", "thickness"))
                shapes.add(("oblong", abs(x2 - x1) + thickness, abs(y2 - y1) + thickness))
            else:
                corners = [nanometres(row[0]) for row in shape.child("li:ps_poly").rows]
                xs, ys = corners[0::2], corners[1::2]
                shapes.add(("rect", max(xs) - min(xs), max(ys) - min(ys)))
        if len(shapes) != 1:
            raise SystemExit("pcbrnd_objects: a padstack of %d copper shapes" % len(shapes))
        yield nanometres(prototype.attributes["hdia"]), "+".join(sorted(sides)), shapes.pop()


def load(path, layer):
    with open(path, "rb") as f:
        data = f.read()
    with tempfile.TemporaryDirectory(prefix="pcbrnd-objects-") as home:
        copy = os.path.join(home, "board" + os.path.splitext(path)[1])
        saved = os.path.join(home, "board.lht")
        with open(copy, "wb") as f:
            f.write(with_marker(data, layer))
        script = "LoadFrom(Layout, %s)\nSaveTo(LayoutAs, %s, lihata)\nQuit()\n" % (copy, saved)
        environment = dict(os.environ, HOME=home)
        environment.pop("DISPLAY", None)
        run = subprocess.run(["pcb-rnd", "--gui", "batch"], input=script.encode(),
                             capture_output=True, env=environment, timeout=300)
        messages = (run.stdout + run.stderr).decode(errors="replace")
        errors = [m for m in messages.splitlines()
                  if m.startswith("E:") and not DUMMY_LAYER.search(m)
                  and not CLEARS_PLANES.search(m)]
        if run.returncode != 0 or not os.path.exists(saved) or errors:
            sys.stderr.write(messages)
            raise SystemExit(1)
        with open(saved, encoding="utf-8", errors="replace") as f:
            return parse_lihata(f.read())


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    layer = int(sys.argv[2])
    lines, polygons = [], []
    lihata = load(sys.argv[1], layer)
    prototypes = list(padstack_prototypes(lihata))
    pads = []
    objects = lihata.child("ha:pcb-rnd-board-v").child("ha:data").child("li:objects")
    for item in objects.children if objects else []:
        if item.name.startswith("ha:padstack_ref."):
            a = item.attributes
            pads.append((prototypes[int(a["proto"])], nanometres(a["x"]), nanometres(a["y"])))
    for name, objects in board_layers(lihata):
        for item in objects:
            if item.name.startswith("ha:line."):
                a = item.attributes
                lines.append((name, [nanometres(a[k]) for k in ("x1", "y1", "x2", "y2")],
                              nanometres(a["thickness"])))
            elif item.name.startswith("ha:polygon."):
                contour = item.child("li:geometry").child("ta:contour")
                polygons.append((name, [nanometres(v) for row in contour.rows for v in row]))
    markers = [line for line in lines if line[2] == MARKER_WIDTH_NM]
    if len(markers) != 1:
        raise SystemExit("pcbrnd_objects: found the marker %d times" % len(markers))
    marker_layer, (ax, ay, bx, by), _ = markers[0]
    if ay != by or abs(bx - ax) != NM_PER_MIL:
        raise SystemExit("pcbrnd_objects: the marker is not 1 mil long along x")
    origin_x, origin_y = min(ax, bx), ay

    def number(nm):
        mil = nm / NM_PER_MIL
        return "%d" % mil if mil == int(mil) else "%.4f" % mil

    def points(values):
        return " ".join(number(v - origin_x if i % 2 == 0 else origin_y - v)
                        for i, v in enumerate(values))

    def label(name):  # (index, name): pcb-rnd may give two layers one name
        return str(layer) if name == marker_layer else "?" + name[1].replace(" ", "_")

    for name, corners in polygons:
        print("polygon", label(name), points(corners))
    for (hole, sides, (shape, width, height)), x, y in pads:
        print("pad", sides, points([x, y]), shape, number(width), number(height), number(hole))
    rest = [line for line in lines if line is not markers[0]]
    i = 0
    while i < len(rest):
        name, ends, width = rest[i]
        j = i
        while (j + 1 < len(rest) and width == 0 and rest[j + 1][0] == name and
               rest[j + 1][2] == 0 and rest[j + 1][1][:2] == rest[j][1][2:] and
               rest[j][1][2:] != ends[:2]):
            j += 1
        if j >= i + 2 and rest[j][1][2:] == ends[:2]:
            print("loop", label(name), points([v for line in rest[i:j + 1] for v in line[1][:2]]))
            i = j + 1
        else:
            print("line", label(name), points(ends), number(width))
            i += 1

if __name__ == "__main__":
    main()
