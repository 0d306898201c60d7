#!/usr/bin/env bash
# Builds Penlark, installs it into the diary folder (default ~/Penlark, or the
# folder given as PENLARK_HOME) and starts it there. Entries live beside the
# installed program, never in the build tree.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

home=${PENLARK_HOME:-$HOME/Penlark}
mkdir -p "$home"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPENLARK_BUILD_TESTS=OFF -DPENLARK_BUILD_BENCH=OFF \
    -DCMAKE_INSTALL_BINDIR=.
cmake --build build -j"$(nproc)" --target penlark
cmake --install build --prefix "$home"
exec "$home/penlark"
