#!/usr/bin/env bash
# Installs the Debian 12 packages Penlark needs, when any of them is missing.
#
#   scripts/install-deps.sh          what building and running the program
#                                    takes (scripts/run.sh)
#   scripts/install-deps.sh --tests  that and what the tests add
#                                    (scripts/test.sh)
set -euo pipefail

# Building and running the program: the compiler and CMake, Qt 6 with its
# Japanese texts, the two fonts the program draws with, the fcitx5 input
# method plugin (ibus's comes with Qt), and the icon theme its menu icon
# joins.
packages=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
    fonts-ipafont-gothic fonts-liberation
    fcitx5-frontend-qt6
    hicolor-icon-theme
)

# What the tests add: GoogleTest, Google Benchmark and clang's libFuzzer;
# for the end-to-end tests a private X server with its input, picture and
# window tools, Python, the desktop-file and metadata validators, a window
# manager, a Qt colour scheme (a dark palette) and a browser for the page.
test_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    xvfb xauth xdotool imagemagick x11-utils python3 desktop-file-utils appstream
    openbox qt6ct chromium
)

wanted=("${packages[@]}")
case "${1:-}" in
    "") ;;
    --tests) wanted+=("${test_packages[@]}") ;;
    *)
        echo "usage: $0 [--tests]" >&2
        exit 2
        ;;
esac

missing=()
for p in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
