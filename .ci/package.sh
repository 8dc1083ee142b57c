#!/usr/bin/env bash
# The Debian package: the desktop entry and the metainfo validate, the package builds and
# lintian finds no error in it, apt installs it, the installed programs run (the converter on the
# sample board, the window for a few seconds offscreen), and apt removes it again.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${OSTREL_BUILD_DIR:-build}

desktop-file-validate packaging/ostrel.desktop
appstreamcli validate --no-net "$build"/packaging/*.metainfo.xml

./build.sh package
deb=$(ls "$PWD"/ostrel_*.deb)
dpkg-deb --field "$deb" Depends Recommends
lintian --fail-on error "$deb"
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for file in usr/bin/ostrel usr/bin/ostrel-convert usr/share/applications/ostrel.desktop \
    usr/share/icons/hicolor/48x48/apps/ostrel.png usr/share/icons/hicolor/256x256/apps/ostrel.png \
    usr/share/icons/hicolor/scalable/apps/ostrel.svg usr/share/metainfo/org.ostrel.Ostrel.metainfo.xml \
    usr/share/man/man1/ostrel.1.gz usr/share/man/man1/ostrel-convert.1.gz \
    usr/share/doc/ostrel/copyright usr/share/doc/ostrel/changelog.gz; do
    if ! grep -qx "./$file" <<<"$contents"; then
        echo "package.sh: the package lacks /$file" >&2
        exit 1
    fi
done

export DEBIAN_FRONTEND=noninteractive
scratch=$(mktemp -d)
trap 'apt-get remove -y -qq ostrel >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
apt-get install -y -qq "$deb"
/usr/bin/ostrel-convert --version
/usr/bin/ostrel-convert -c '#C87533' -x 300 -y 300 samples/board.bmp "$scratch/board.pcb"
[ "$(head -n 1 "$scratch/board.pcb" | tr -d '\r')" = "PCB FILE 4" ]
[ "$(grep -c '^FT' "$scratch/board.pcb")" -gt 0 ]
man -w ostrel-convert >/dev/null
# The window with its picture, until timeout ends it: it must still be running then.
status=0
QT_QPA_PLATFORM=offscreen timeout 3 /usr/bin/ostrel samples/board.bmp || status=$?
if [ "$status" -ne 124 ]; then
    echo "package.sh: the installed window ended with status $status" >&2
    exit 1
fi

apt-get remove -y -qq ostrel
if [ -e /usr/bin/ostrel-convert ]; then
    echo "package.sh: /usr/bin/ostrel-convert is still there after the package was removed" >&2
    exit 1
fi
echo "package.sh: the package installs, runs and removes cleanly"
