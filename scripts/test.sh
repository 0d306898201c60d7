#!/usr/bin/env bash
# Builds Penlark and runs the whole test suite; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests

jobs=$(nproc)
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/test -j"$jobs"
QT_QPA_PLATFORM=offscreen ctest --test-dir build/test --output-on-failure -j"$jobs"

# The same suite once more under AddressSanitizer and UndefinedBehaviorSanitizer.
# The fuzz targets are sanitized already and the end-to-end tests drive the
# installed Release program, so both ran above.
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENLARK_SANITIZE=ON \
    -DPENLARK_BUILD_BENCH=OFF
cmake --build build/asan -j"$jobs"
QT_QPA_PLATFORM=offscreen UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/asan --output-on-failure -j"$jobs" -LE 'fuzz|e2e'
