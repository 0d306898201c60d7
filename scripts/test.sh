#!/usr/bin/env bash
# Checks the code against CONTRIBUTING.md's rules, builds Penlark with
# warnings as errors and runs the whole test suite; exits non-zero on any
# failure. PENLARK_JOBS sets the parallel jobs (default: all processors).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests

export PENLARK_JOBS=${PENLARK_JOBS:-$(nproc)}
jobs=$PENLARK_JOBS
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENLARK_WERROR=ON
scripts/check-code.sh --build build/test --jobs "$jobs"
cmake --build build/test -j"$jobs"
QT_QPA_PLATFORM=offscreen ctest --test-dir build/test --output-on-failure -j"$jobs"

# The same suite once more under AddressSanitizer and UndefinedBehaviorSanitizer.
# The fuzz targets are sanitized already, the end-to-end tests drive the
# installed Release program and the code checks build nothing of their own,
# so all three ran above.
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENLARK_SANITIZE=ON \
    -DPENLARK_BUILD_BENCH=OFF -DPENLARK_WERROR=ON
cmake --build build/asan -j"$jobs"
QT_QPA_PLATFORM=offscreen UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/asan --output-on-failure -j"$jobs" -LE 'fuzz|e2e|checks'
