#!/usr/bin/env bash
# Builds Penlark, installs it into the diary folder (default ~/Penlark, or the
# folder given as PENLARK_HOME) and starts it there. Entries live beside the
# installed program, never in the build tree. The build goes to build/release,
# or to the folder given as PENLARK_BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only what the program needs; scripts/test.sh brings the test tools.
# PENLARK_SKIP_DEPS=1 skips the package check (the test command ran it).
[ "${PENLARK_SKIP_DEPS:-}" = 1 ] || scripts/install-deps.sh

home=${PENLARK_HOME:-$HOME/Penlark}
build=${PENLARK_BUILD_DIR:-build/release}
# A diary is private: a folder made here is the owner's alone (0700); one
# that is there already keeps the mode its owner gave it.
if [ ! -d "$home" ]; then
    mkdir -p "$(dirname "$home")"
    mkdir -m 0700 "$home"
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPENLARK_BUILD_TESTS=OFF -DPENLARK_BUILD_BENCH=OFF \
    -DCMAKE_INSTALL_PREFIX="$home" -DCMAKE_INSTALL_BINDIR=.
cmake --build "$build" -j"${PENLARK_JOBS:-$(nproc)}" --target penlark
cmake --install "$build"
# Offer the program in the desktop's menu as well, with its icon in the
# user's icon theme.
mkdir -p "$HOME/.local/share/applications"
cp "$home/share/applications/penlark.desktop" "$HOME/.local/share/applications/" 2>/dev/null || true
# The manual page and the shell completions where man, bash-completion and
# a zsh with ~/.local/share/zsh/site-functions in its fpath find them.
install -D -m 644 "$home/share/man/man1/penlark.1" "$HOME/.local/share/man/man1/penlark.1"
install -D -m 644 "$home/share/bash-completion/completions/penlark" \
    "$HOME/.local/share/bash-completion/completions/penlark"
install -D -m 644 "$home/share/zsh/vendor-completions/_penlark" \
    "$HOME/.local/share/zsh/site-functions/_penlark"
themed=$HOME/.local/share/icons/hicolor
(cd "$home/share/icons/hicolor" && find . -name 'penlark.*' -exec install -D -m 644 {} "$themed/{}" \;) ||
    true
# PENLARK_NO_START=1 installs only (used by the end-to-end tests).
if [ "${PENLARK_NO_START:-}" = 1 ]; then
    echo "Installed into $home"
    exit 0
fi
exec "$home/penlark"
