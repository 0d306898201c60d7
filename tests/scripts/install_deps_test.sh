#!/usr/bin/env bash
# scripts/install-deps.sh against a stand-in dpkg-query that reports chosen
# package states: every state in which a package's files are on the machine
# counts as installed, and only the others reach apt-get.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/bin"
# dpkg-query -W -f=FORMAT PACKAGE: the state named for PACKAGE in states.txt,
# "installed" for any other; "absent" means dpkg knows no such package.
cat > "$work/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
format=${2#-f=}
package=$3
state=$(awk -v p="$package" '$1 == p { print $2 }' "$FAKE_STATES")
state=${state:-installed}
if [ "$state" = absent ]; then
    echo "dpkg-query: no packages found matching $package" >&2
    exit 1
fi
want=install
[ "$state" = not-installed ] && want=unknown
case "$format" in
    '${db:Status-Status}') printf '%s' "$state" ;;
    '${Status}') printf '%s ok %s' "$want" "$state" ;;
    *) echo "unexpected format $format" >&2; exit 2 ;;
esac
FAKE
cat > "$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >> "$FAKE_APT_LOG"
FAKE
printf '#!/usr/bin/env bash\nexec "$@"\n' > "$work/bin/sudo"
chmod +x "$work/bin/"*

run() {
    : > "$work/apt.log"
    PATH="$work/bin:$PATH" FAKE_STATES="$work/states.txt" FAKE_APT_LOG="$work/apt.log" \
        "$source_dir/scripts/install-deps.sh" --tests > "$work/out.txt"
}

failed=0
# Installed, waiting for triggers, half-configured while another install
# runs, unpacked: nothing to install.
cat > "$work/states.txt" <<'STATES'
cmake triggers-pending
qt6-base-dev half-configured
xvfb unpacked
clang triggers-awaited
xdotool half-installed
STATES
run
if [ -s "$work/apt.log" ]; then
    echo "FAIL: apt-get ran for installed packages: $(cat "$work/apt.log")"
    failed=1
fi

# Not installed, only its configuration left, or unknown to dpkg: installed.
cat > "$work/states.txt" <<'STATES'
cmake not-installed
xvfb config-files
xdotool absent
clang triggers-pending
STATES
run
if ! grep -q '^update$' "$work/apt.log" ||
    ! grep -qx 'install -y --no-install-recommends cmake xvfb xdotool' "$work/apt.log"; then
    echo "FAIL: expected apt-get to install exactly cmake xvfb xdotool, it was called as:"
    cat "$work/apt.log"
    failed=1
fi
[ "$failed" = 0 ] && echo "install-deps.sh: package states ok"
exit "$failed"
