#!/usr/bin/env bash
# Every test once with AddressSanitizer + UndefinedBehaviorSanitizer, and the threaded run and
# the window and the converter once with ThreadSanitizer. Both as unity builds (a folder's files
# compiled a few at a time), which halves their build; the plain build has already compiled
# every file alone.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOSTREL_SANITIZE=address,undefined \
    -DOSTREL_BUILD_BENCH=OFF -DCMAKE_UNITY_BUILD=ON >/dev/null
cmake --build build-asan -j"$(nproc)"
(cd build-asan && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --output-on-failure -j"$(nproc)")

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_SANITIZE=thread \
    -DOSTREL_BUILD_BENCH=OFF -DCMAKE_UNITY_BUILD=ON >/dev/null
cmake --build build-tsan -j"$(nproc)" --target test_conversion_run test_main_window test_window_sides test_window_view \
    test_convert_cli ostrel-convert
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 second_deadlock_stack=1 suppressions=$PWD/../.ci/tsan.supp" \
    ctest --output-on-failure -R '^(test_conversion_run|test_main_window|test_window_sides|test_window_view|test_convert_cli)$')
