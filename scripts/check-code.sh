#!/usr/bin/env bash
# Holds every C++ file of the tree to the written rules of CONTRIBUTING.md:
#   format    clang-format --dry-run --Werror with the tree's .clang-format
#   includes  scripts/check_includes.py: "folder/file.h" paths, what may
#             include what, Qt modules per folder
#   tidy      clang-tidy with the tree's .clang-tidy (braces, naming, bugprone
#             checks) on every .cpp file, with the flags of the build folder's
#             compile_commands.json (files it lacks, such as the fuzz targets
#             of their own project, take those of their nearest neighbour)
#   commits   scripts/check_commit_subjects.sh: subject lines of at most 72
#             characters
# Runs all four and exits non-zero if any failed.
#
#   scripts/check-code.sh [--fix] [--fix-names] [--root DIR] [--build DIR] [--jobs N]
#
#   --fix    first rewrites what can be rewritten: include paths, braces
#            (clang-tidy's fixes), formatting (clang-format -i); then checks
#   --fix-names  as --fix, and renames routines to PascalCase as well
#            (clang-tidy's naming fixes; files outside the compile database,
#            such as the fuzz targets, keep the old names: fix those by hand)
#   --root   the tree to check (default: the one holding this script)
#   --build  a build folder of that tree; configured when it has no
#            compile_commands.json yet (default: ROOT/build/check)
#   --jobs   parallel clang-tidy runs (default: PENLARK_JOBS, else nproc)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=
fix=0
fix_checks="-*,readability-braces-around-statements"
jobs=${PENLARK_JOBS:-$(nproc)}
while [ $# -gt 0 ]; do
    case "$1" in
    --fix) fix=1 ;;
    --fix-names) fix=1; fix_checks+=",readability-identifier-naming" ;;
    --root) root=$(cd "$2" && pwd) || exit 2; shift ;;
    --build) build=$2; shift ;;
    --jobs) jobs=$2; shift ;;
    *) echo "usage: $0 [--fix] [--fix-names] [--root DIR] [--build DIR] [--jobs N]" >&2; exit 2 ;;
    esac
    shift
done
build=${build:-$root/build/check}
mkdir -p "$build" && build=$(cd "$build" && pwd)
cd "$root" || exit 2

for tool in clang-format clang-tidy python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "check-code: $tool not found (scripts/install-deps.sh installs it)" >&2
        exit 2
    fi
done

# The C++ files: tracked and new ones in a git tree, else all outside build*/.
files=()
if [ -z "$(git rev-parse --show-prefix 2>/dev/null || echo none)" ]; then
    while IFS= read -r -d '' f; do
        [ -f "$f" ] && files+=("$f")
    done < <(git ls-files -z -co --exclude-standard -- '*.cpp' '*.h')
else
    while IFS= read -r -d '' f; do
        files+=("${f#./}")
    done < <(find . -path './build*' -prune -o -path './.git' -prune -o \
        -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
fi
if [ ${#files[@]} -eq 0 ]; then
    echo "check-code: no C++ files under $root" >&2
    exit 2
fi

if [ ! -f "$build/compile_commands.json" ]; then
    echo "check-code: configuring $build for its compile_commands.json"
    cmake -S "$root" -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null || exit 2
fi

mapfile -t units < <(printf '%s\n' "${files[@]}" | grep '\.cpp$')
# A database of another tree would give every file guessed flags.
compiled=$(python3 -c '
import json, os, sys
db, root, units = sys.argv[1], sys.argv[2], set(sys.argv[3:])
with open(db) as f:
    compiled = {os.path.relpath(os.path.join(e["directory"], e["file"]), root) for e in json.load(f)}
print(len(compiled & units))' "$build/compile_commands.json" "$root" "${units[@]}")
# Warnings of headers in the tree's own folders count; none from the build folder.
folders=$(printf '%s\n' "${files[@]}" | grep / | cut -d/ -f1 | sort -u | paste -sd'|')
header_filter="^$root/($folders)/"
# clang-tidy reads the compiler's own warnings as well; those are the build's job.
tidy=(clang-tidy -p "$build" --quiet --extra-arg=-w "--header-filter=$header_filter")

if [ "$fix" = 1 ]; then
    python3 "$here/check_includes.py" --root "$root" --fix "${files[@]}" >/dev/null
    fixes=$(mktemp -d)
    trap 'rm -rf "$fixes"' EXIT
    # Each file's fixes go to a file of their own; clang-apply-replacements
    # merges them, so a header fixed from several files is fixed once.
    printf '%s\0' "${units[@]}" | xargs -0 -P "$jobs" -I{} sh -c \
        'file=$1 out=$2 checks=$3; shift 3; exec "$@" --checks="$checks" \
            --export-fixes="$out/$(printf %s "$file" | md5sum | cut -c1-16).yaml" "$file" \
            >/dev/null 2>&1' sh {} "$fixes" "$fix_checks" "${tidy[@]}"
    if ls "$fixes"/*.yaml >/dev/null 2>&1; then
        clang-apply-replacements "$fixes"
    fi
    printf '%s\0' "${files[@]}" | xargs -0 clang-format -i --style=file
fi

failed=()
echo "== format (clang-format)"
if ! printf '%s\0' "${files[@]}" | xargs -0 clang-format --dry-run --Werror --style=file; then
    failed+=(format)
fi
echo "== includes (scripts/check_includes.py)"
if ! python3 "$here/check_includes.py" --root "$root" "${files[@]}"; then
    failed+=(includes)
fi
echo "== tidy (clang-tidy, ${#units[@]} files)"
if [ "$compiled" = 0 ]; then
    echo "check-code: $build/compile_commands.json compiles none of the tree's files" >&2
    failed+=(tidy)
else
    # Each run's report is printed whole, without clang's counts of the
    # warnings it hid, so that parallel runs do not mix their lines.
    printf '%s\0' "${units[@]}" | xargs -0 -P "$jobs" -n 4 bash -c '
        report=$("$@" 2>&1)
        status=$?
        report=$(grep -v -E "^[0-9]+ (warning|error)s? (and [0-9]+ errors? )?generated\.$" <<<"$report")
        [ -n "$report" ] && printf "%s\n" "$report"
        exit $status' bash "${tidy[@]}"
    [ $? -ne 0 ] && failed+=(tidy)
fi

echo "== commits (scripts/check_commit_subjects.sh)"
if ! "$here/check_commit_subjects.sh" "$root"; then
    failed+=(commits)
fi

if [ ${#failed[@]} -gt 0 ]; then
    echo "check-code: FAILED: ${failed[*]} (see CONTRIBUTING.md; --fix rewrites format, braces and include paths)" >&2
    exit 1
fi
echo "check-code: all checks passed"
