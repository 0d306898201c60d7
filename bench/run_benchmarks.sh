#!/usr/bin/env bash
# Builds the benchmarks and the program in Release, runs them under the
# offscreen platform (the start-up benchmark starts the program itself under
# a private Xvfb; the command line's benchmarks run its commands as processes
# against the floors of bench/floors.cpp) and prints the tables of the
# performance goals at the end. Takes about four minutes, much of it spent
# writing the generated diaries (265,512 entry files, about 1.1 GB, in a
# temporary folder removed afterwards) and in the commands' processes.
#
#   bench/run_benchmarks.sh                       everything
#   bench/run_benchmarks.sh --benchmark_filter=Hover   only some (any Google
#                                                 Benchmark option passes on)
#
# The build folder is build-bench beside the sources, or $PENLARK_BENCH_BUILD.
# Exit status 3 means a goal was measured and missed.
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${PENLARK_BENCH_BUILD:-$source_dir/build-bench}

cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
    -DPENLARK_BUILD_TESTS=OFF -DPENLARK_BUILD_BENCH=ON >/dev/null
cmake --build "$build_dir" --target penlark_bench penlark -j"$(nproc)" >/dev/null

export QT_QPA_PLATFORM=offscreen
exec "$build_dir/bench/penlark_bench" --benchmark_min_time=0.2 "$@"
