#!/usr/bin/env bash
# Builds the Debian package penlark_<version>_amd64.deb and prints its path
# last. The program goes under /usr and keeps each user's diary in
# ~/Penlark (or the folder the settings name); Debian's hardening flags come
# from dpkg-buildflags. The build goes to build/package, or to the folder
# given as PENLARK_BUILD_DIR; the package is left in that folder.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${PENLARK_SKIP_DEPS:-}" = 1 ] || scripts/install-deps.sh --package

build=${PENLARK_BUILD_DIR:-build/package}
export CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPENLARK_PACKAGED=ON \
    -DPENLARK_BUILD_TESTS=OFF -DPENLARK_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j"${PENLARK_JOBS:-$(nproc)}"
(cd "$build" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^project(Penlark VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$(cd "$build" && pwd)/penlark_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "package.sh: cpack made no $deb" >&2; exit 1; }
echo "$deb"
