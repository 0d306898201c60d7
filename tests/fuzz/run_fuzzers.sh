#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (tests/fuzz/targets) and runs each
# for a bounded time, starting from its committed seed corpus. New inputs go
# to a scratch folder; the committed corpus is only read.
#
#   run_fuzzers.sh BUILD_DIR build
#   run_fuzzers.sh BUILD_DIR run TARGET SECONDS [libFuzzer options...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
action=$2

case "$action" in
build)
    cxx=${PENLARK_FUZZ_CXX:-$(command -v clang++ || command -v clang++-14 || true)}
    if [ -z "$cxx" ]; then
        echo "clang++ not found: install clang and libclang-rt-14-dev" >&2
        exit 1
    fi
    cmake -S "$here/targets" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DPENLARK_WERROR="${PENLARK_WERROR:-OFF}" >/dev/null
    cmake --build "$build" -j"${PENLARK_JOBS:-$(nproc)}"
    ;;
run)
    target=$3
    seconds=$4
    shift 4
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    # -timeout: one input taking this long counts as a hang.
    "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/$target-" "$@" "$scratch" "$here/corpus/$target"
    ;;
*)
    echo "usage: $0 BUILD_DIR build | $0 BUILD_DIR run TARGET SECONDS [options]" >&2
    exit 2
    ;;
esac
