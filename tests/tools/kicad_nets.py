#!/usr/bin/python3
"""Has KiCad's own Python module (pcbnew) load a board and prints its nets, as KiCad sees them.

    kicad_nets.py FILE

Prints, positions in nm, NET the net's name or "-" for none:

    nets N                     the nets the board declares, the empty one not counted
    pad X Y LAYERS NET         one a line for each pad of each footprint
    via X Y NET
    track LAYER NET
    zone LAYER NET
    unconnected N              connections of a net that its copper does not make (the ratsnest)

Exit status 0, or 1 when KiCad cannot load the board.
"""
import sys

import pcbnew


def net(item):
    name = item.GetNetname()
    return name if name else "-"


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    try:
        board = pcbnew.LoadBoard(sys.argv[1])
    except Exception as error:  # pcbnew raises its parser's IO_ERROR as a plain exception
        sys.stderr.write("KiCad cannot load %s: %s\n" % (sys.argv[1], error))
        raise SystemExit(1)
    layer = board.GetStandardLayerName
    names = [name for name in board.GetNetsByName().keys() if str(name)]
    print("nets", len(names))
    for footprint in board.GetFootprints():
        for pad in footprint.Pads():
            at = pad.GetPosition()
            copper = [layer(l) for l in pad.GetLayerSet().Seq() if pcbnew.IsCopperLayer(l)]
            print("pad", at.x, at.y, ",".join(copper), net(pad))
    for track in board.GetTracks():
        if track.GetClass() == "PCB_VIA":
            at = track.GetPosition()
            print("via", at.x, at.y, net(track))
        else:
            print("track", layer(track.GetLayer()), net(track))
    for zone in board.Zones():
        print("zone", layer(zone.GetLayer()), net(zone))
    board.BuildConnectivity()
    print("unconnected", board.GetConnectivity().GetUnconnectedCount())


if __name__ == "__main__":
    main()
