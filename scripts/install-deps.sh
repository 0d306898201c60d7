#!/usr/bin/env bash
# Installs the Debian 12 packages Penlark needs to build, run and test, when
# any of them is missing.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
    fonts-ipafont-gothic fonts-liberation
    fcitx5-frontend-qt6
    libgtest-dev libgmock-dev libbenchmark-dev libyaml-cpp-dev
    clang libclang-rt-14-dev
    xvfb xauth xdotool imagemagick x11-utils python3 desktop-file-utils appstream
    # the end-to-end test that types through a real input method (fcitx5 with Mozc)
    fcitx5 fcitx5-mozc dbus-x11 libnss-wrapper
)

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
for p in "${packages[@]}"; do
    installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
