#!/usr/bin/env bash
# Installs the Debian 12 packages Penlark needs, when any of them is missing.
#
#   scripts/install-deps.sh          what building and running the program
#                                    takes (scripts/run.sh)
#   scripts/install-deps.sh --tests  that and what the tests add
#                                    (scripts/test.sh)
#   scripts/install-deps.sh --package  that and what scripts/package.sh adds
set -euo pipefail

# Building and running the program: the compiler and CMake, Qt 6 with its
# Japanese texts, the two fonts the program draws with, the fcitx5 input
# method plugin (ibus's comes with Qt), the icon theme its menu icon
# joins, and librnp, which reads and writes an encrypted diary's OpenPGP
# files, and Qt's further image plugins (WebP and TIFF pictures in an
# entry).
packages=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
    fonts-ipafont-gothic fonts-liberation
    fcitx5-frontend-qt6
    hicolor-icon-theme libyaml-cpp-dev librnp-dev qt6-image-formats-plugins
)

# What the tests add: GoogleTest, Google Benchmark and clang's libFuzzer;
# for the end-to-end tests a private X server with its input, picture and
# window tools, Python, the desktop-file and metadata validators, a window
# manager, a Qt colour scheme (a dark palette), a browser for the page, and
# a real input method (fcitx5 with Mozc, its own D-Bus session, a user that
# is not root named through nss_wrapper); RedNotebook, whose own storage
# code writes and reads the month files of the import and export tests; a
# screen reader's side of AT-SPI (the registry and the Python client; Qt's
# platform interface switches its accessibility on in the offscreen tests);
# Syncthing, which carries one diary between two folders; the manual page's
# renderer and zsh for the shell completions; what builds and checks the
# Debian package; gpg, which must open what an encrypted diary holds.
test_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev clang-format clang-tidy clang-tools
    xvfb xauth xdotool imagemagick x11-utils python3 desktop-file-utils appstream
    openbox qt6ct chromium libxdamage-dev dbus-daemon
    fcitx5 fcitx5-mozc dbus-x11 libnss-wrapper strace syncthing
    man-db groff-base zsh
    dpkg-dev file lintian
    qt6-base-private-dev at-spi2-core python3-pyatspi
    rednotebook
    gnupg
)

# What scripts/package.sh adds: dpkg-shlibdeps and file, which CPack's DEB
# generator runs.
package_packages=(dpkg-dev file)

wanted=("${packages[@]}")
case "${1:-}" in
    "") ;;
    --tests) wanted+=("${test_packages[@]}") ;;
    --package) wanted+=("${package_packages[@]}") ;;
    *)
        echo "usage: $0 [--tests | --package]" >&2
        exit 2
        ;;
esac

# Any state in which the package's files are on the machine counts: a
# package waiting for its triggers, or half-configured while another
# install runs, is there; asking apt-get again would only meet its lock.
installed() {
    local state
    state=$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null) || return 1
    case "$state" in
        "" | not-installed | config-files) return 1 ;;
        *) return 0 ;;
    esac
}

missing=()
for p in "${wanted[@]}"; do
    installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
