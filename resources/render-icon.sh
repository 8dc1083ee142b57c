#!/usr/bin/env bash
# Renders the program's icon from ostrel.svg at the sizes the desktop and the window use. Run it
# after changing the drawing (needs librsvg2-bin); the PNGs are kept in the repository so that
# building needs no SVG renderer.
set -euo pipefail
cd "$(dirname "$0")"
rsvg-convert -w 48 -h 48 ostrel.svg -o ostrel.png
rsvg-convert -w 256 -h 256 ostrel.svg -o ostrel-256.png
