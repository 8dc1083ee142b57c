#!/usr/bin/env bash
# Installs what is missing (Debian 12), builds, and either starts Ostrel or runs the tests.
#   ./build.sh run             build and start the window
#   ./build.sh test            build and run every test
#   ./build.sh bench [ARGS]    build and run the benchmark
#   ./build.sh bench-view [ARGS]  build and run the picture view's benchmark
#   ./build.sh package         build and write the Debian package ostrel_VERSION_amd64.deb here
set -euo pipefail
cd "$(dirname "$0")"
source tools/apt-lock-wait.sh

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-qpa-plugins qt6-image-formats-plugins
          libminini-dev fonts-arphic-uming qt6-translations-l10n)
# Installed without the packages they recommend (KiCad's: gigabytes of footprints and models).
lean_packages=()
case "${1:-}" in
    # The board programs that read our files in the tests; KiCad for its pcbnew Python module.
    test) packages+=(pcb-rnd gerbv python3) lean_packages+=(kicad) ;;
    # kicad-footprints: real pad shapes and sizes for measure_objects' boards.
    bench) packages+=(potrace kicad-footprints) ;;
    # dpkg-shlibdeps finds the package's dependencies in the libraries the programs link.
    package) packages+=(dpkg-dev file) ;;
esac
# CI also checks the package, the desktop entry and the metainfo.
[ "${OSTREL_CI_EXTRA:-}" = 1 ] && packages+=(clang-14 libclang-rt-14-dev clang-format-14 ccache
                                            dpkg-dev file lintian desktop-file-utils appstream)

missing() {
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
    done
}
mapfile -t missing < <(missing "${packages[@]}")
mapfile -t missing_lean < <(missing "${lean_packages[@]}")
if [ ${#missing[@]} -gt 0 ] || [ ${#missing_lean[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    export DEBIAN_FRONTEND=noninteractive
    run_waiting_for_apt_lock $sudo apt-get update -qq
    [ ${#missing[@]} -eq 0 ] || run_waiting_for_apt_lock $sudo apt-get install -y -qq "${missing[@]}"
    [ ${#missing_lean[@]} -eq 0 ] || \
        run_waiting_for_apt_lock $sudo apt-get install -y -qq --no-install-recommends \
            "${missing_lean[@]}"
fi

build=${OSTREL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"

case "${1:-run}" in
    run)
        exec "$build/shell/ostrel"
        ;;
    test)
        cd "$build"
        exec ctest --output-on-failure -j"$(nproc)"
        ;;
    bench)
        shift
        exec "$build/bench/ostrel-bench" "$@"
        ;;
    bench-view)
        shift
        exec "$build/bench/ostrel-bench-view" "$@"
        ;;
    package)
        rm -f "$build"/ostrel_*.deb
        (cd "$build" && cpack -G DEB >/dev/null)
        rm -f ostrel_*.deb
        mv "$build"/ostrel_*.deb .
        echo "build.sh: wrote $(ls ostrel_*.deb)"
        ;;
    *)
        echo "usage: $0 run|test|bench|bench-view|package" >&2
        exit 2
        ;;
esac
