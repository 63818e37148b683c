#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each for a
# bounded time (ctest label "fuzz"). Not part of the test command.
#   tools/fuzz.sh [seconds per target, default 60] [ctest -R pattern]
# Inputs that crash or give a wrong result land in build/fuzz/fuzz/artifacts/.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$top/tools/setup.sh"
orvanta_install_missing clang libclang-rt-14-dev
seconds="${1:-60}"
pattern="${2:-}"
build="$top/build/fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVANTA_BUILD_FUZZ=ON -DORVANTA_BUILD_APP=OFF -DORVANTA_BUILD_TESTS=OFF \
    -DORVANTA_BUILD_BENCH=OFF -DORVANTA_FUZZ_SECONDS="$seconds"
cmake --build "$build" -j "$(( $(nproc) < 2 ? $(nproc) : 2 ))"
ctest --test-dir "$build" -L fuzz --output-on-failure ${pattern:+-R "$pattern"}
