#!/usr/bin/env bash
# Builds Orvanta with its tests and runs them all: the core's unit tests, the
# window's tests on real Qt WebEngine under Xvfb, the core's unit tests once
# more built with AddressSanitizer and UndefinedBehaviorSanitizer, and once more
# built with the optimiser's Release settings, whose analysis warns of things
# the other builds do not see. Warnings are errors in all of them.
# Installs missing Debian packages first.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$top/tools/setup.sh"

jobs="$(nproc)"
build="$top/build/test"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_WERROR=ON
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" -L 'unit|gui|package' --output-on-failure -j "$jobs"

asan="$top/build/asan"
cmake -S "$top" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANTA_SANITIZE=ON \
    -DORVANTA_WERROR=ON -DORVANTA_BUILD_APP=OFF -DORVANTA_BUILD_BENCH=OFF
cmake --build "$asan" -j "$jobs"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir "$asan" -L unit --output-on-failure -j "$jobs"

release="$top/build/release"
cmake -S "$top" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTA_WERROR=ON \
    -DORVANTA_BUILD_APP=OFF -DORVANTA_BUILD_BENCH=OFF
cmake --build "$release" -j "$jobs"
ctest --test-dir "$release" -L unit --output-on-failure -j "$jobs"
