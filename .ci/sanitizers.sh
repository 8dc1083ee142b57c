#!/usr/bin/env bash
# The core's tests once with AddressSanitizer + UndefinedBehaviorSanitizer, and the threaded
# run once with ThreadSanitizer. Only the core and the converter are built for these.
set -euo pipefail
cd "$(dirname "$0")/.."
core_tests=(test_track_format test_row_scanner test_conversion_run test_convert_cli)
[ -f tests/test_picture_loader.cpp ] && core_tests+=(test_picture_loader)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOSTREL_BUILD_SHELL=OFF \
    -DOSTREL_SANITIZE=address,undefined >/dev/null
cmake --build build-asan -j"$(nproc)" --target "${core_tests[@]}" ostrel-convert
(cd build-asan && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --output-on-failure -R "^($(IFS='|'; echo "${core_tests[*]}"))\$")

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_BUILD_SHELL=OFF \
    -DOSTREL_SANITIZE=thread >/dev/null
cmake --build build-tsan -j"$(nproc)" --target test_conversion_run
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 second_deadlock_stack=1 suppressions=$PWD/../.ci/tsan.supp" \
    ctest --output-on-failure -R '^test_conversion_run$')
