#!/usr/bin/env bash
# Builds the picture loader's fuzz target with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in its own build folder, seeds it with small files of every kind and layout, and runs it for a
# bounded time (FUZZ_SECONDS in all), shared between bitmaps, TIFF, PNG and JPEG. Exits non-zero
# when the fuzzer finds a crash, a leak, a hang or runaway memory; the input that did it is left
# in the build folder's fuzz-artifacts/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-120}
compiler=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$compiler" ]; then
    echo "fuzz.sh: clang++ not found (apt-get install clang-14 libclang-rt-14-dev)" >&2
    exit 1
fi

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DOSTREL_FUZZ=ON -DOSTREL_BUILD_SHELL=OFF -DCMAKE_UNITY_BUILD=ON >/dev/null
cmake --build "$build" -j2 --target fuzz_picture_loader make_bitmap_seeds make_picture_seeds

seeds=$build/fuzz-seeds
artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"
"$build/fuzz/make_bitmap_seeds" "$seeds/bitmap"
"$build/fuzz/make_picture_seeds" "$seeds"
regressions=$root/tests/data/bitmaps-regression

# Per cent of the time for each kind: the bitmap decoding is the most code of the loader's own.
for entry in bitmap:35 tiff:25 png:20 jpeg:20; do
    kind=${entry%%:*}
    share=${entry##*:}
    kind_seconds=$(( seconds * share / 100 ))
    [ "$kind_seconds" -ge 1 ] || kind_seconds=1
    corpus=$build/fuzz-corpus/$kind
    mkdir -p "$corpus"
    inputs=("$corpus" "$seeds/$kind")
    [ "$kind" = bitmap ] && [ -d "$regressions" ] && inputs+=("$regressions")

    echo "== fuzzing the picture loader on $kind files for $kind_seconds s"
    log=$build/fuzz-$kind.log
    if "$build/fuzz/fuzz_picture_loader" "${inputs[@]}" -max_total_time="$kind_seconds" \
        -timeout=10 -rss_limit_mb=2048 -max_len=65536 -artifact_prefix="$artifacts/" \
        -print_final_stats=1 >"$log" 2>&1; then
        tail -n 12 "$log"
    else
        status=$?
        tail -n 80 "$log"
        echo "== the fuzzer failed on $kind files (status $status); the input is in $artifacts"
        exit "$status"
    fi
done
