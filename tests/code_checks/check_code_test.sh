#!/usr/bin/env bash
# scripts/check-code.sh on a small tree made here, with the repository's own
# .clang-format, .clang-tidy and ARCHITECTURE.md. The clean tree passes; every
# other case adds one fault, and exactly the check named must fail, saying why.
#
#   check_code_test.sh SOURCE_DIR CASE
#
# QT_INCLUDES (folders joined by ":", default from qtpaths6) lets the tree's files include
# Qt headers.
set -euo pipefail
src=$1
case=$2
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cp "$src/.clang-format" "$src/.clang-tidy" "$src/ARCHITECTURE.md" "$tree/"

put() {
    mkdir -p "$tree/$(dirname "$1")"
    cat >"$tree/$1"
}

# A new warning: the build flags (cmake/penlark_flags.cmake) fail the build
# that the test command makes, and only warn in any other.
if [ "$case" = new-warning ]; then
    put CMakeLists.txt <<EOF
cmake_minimum_required(VERSION 3.25)
project(NewWarning LANGUAGES CXX)
include($src/cmake/penlark_flags.cmake)
add_executable(new_warning new_warning.cpp)
target_link_libraries(new_warning PRIVATE penlark_flags)
EOF
    put new_warning.cpp <<'EOF'
int main() {
    int unused = 0;
    return 0;
}
EOF
    for werror in ON OFF; do
        cmake -S "$tree" -B "$tree/build-$werror" -DPENLARK_WERROR=$werror >/dev/null
        set +e
        output=$(cmake --build "$tree/build-$werror" 2>&1)
        status=$?
        set -e
        echo "$output"
        if ! grep -q "unused-variable" <<<"$output"; then
            echo "FAILED (new-warning): no unused-variable warning with PENLARK_WERROR=$werror" >&2
            exit 1
        fi
        if [ $werror = ON ] && [ $status -eq 0 ]; then
            echo "FAILED (new-warning): the build with PENLARK_WERROR=ON passed a warning" >&2
            exit 1
        fi
        if [ $werror = OFF ] && [ $status -ne 0 ]; then
            echo "FAILED (new-warning): the build with PENLARK_WERROR=OFF failed" >&2
            exit 1
        fi
    done
    echo "ok ($case)"
    exit 0
fi

# The clean tree: data, shell, two windows (one opening the other as
# ARCHITECTURE.md allows), a Qt Core-only user of the data.
put diary/store/entry_count.h <<'EOF'
#pragma once

#include <QStringList>

// How many names end in ".drf".
int CountEntries(const QStringList& names);
EOF
put diary/store/entry_count.cpp <<'EOF'
#include "diary/store/entry_count.h"

int CountEntries(const QStringList& names) {
    int count = 0;
    for (const QString& name : names) {
        if (name.endsWith(QStringLiteral(".drf"))) {
            ++count;
        }
    }
    return count;
}
EOF
put shell/skin.h <<'EOF'
#pragma once

#include <QColor>

inline QColor HotColour() {
    return QColor(255, 192, 203);
}
EOF
put entry_window/frm_add.h <<'EOF'
#pragma once

#include <QWidget>

class FrmAdd : public QWidget {
  public:
    bool Saved() const { return saved_; }

  private:
    bool saved_ = false;
};
EOF
put main_window/frm_main.h <<'EOF'
#pragma once

// Opens the new entry window; true when it saved.
bool WriteEntry();
EOF
put main_window/frm_main.cpp <<'EOF'
#include "main_window/frm_main.h"

#include "diary/store/entry_count.h"
#include "entry_window/frm_add.h"
#include "shell/skin.h"

bool WriteEntry() {
    const FrmAdd add;
    return add.Saved() && HotColour().isValid();
}
EOF
put cli/list_command.cpp <<'EOF'
#include <QCoreApplication>

#include "diary/store/entry_count.h"

int ListedEntries() {
    return CountEntries(QCoreApplication::arguments());
}
EOF

# Each case: the fault, the checks that must fail ("" for none) and what the
# output must say.
fails=""
says=""
case "$case" in
clean)
    says="all checks passed"
    ;;
misformatted)
    put diary/store/entry_count.cpp <<'EOF'
#include "diary/store/entry_count.h"

int CountEntries(const QStringList& names) { int count = 0;
    for (const QString& name : names) {
        if (name.endsWith(QStringLiteral(".drf"))) {
            ++count;
        }
    }
    return count;
}
EOF
    fails="format"
    says="clang-format-violations"
    ;;
braceless-body)
    put diary/store/entry_count.cpp <<'EOF'
#include "diary/store/entry_count.h"

int CountEntries(const QStringList& names) {
    int count = 0;
    for (const QString& name : names) {
        if (name.endsWith(QStringLiteral(".drf")))
            ++count;
    }
    return count;
}
EOF
    fails="tidy"
    says="readability-braces-around-statements"
    ;;
lower-case-accessor)
    sed -i 's/bool Saved() const/bool saved() const/; s/add.Saved()/add.saved()/' \
        "$tree/entry_window/frm_add.h" "$tree/main_window/frm_main.cpp"
    fails="tidy"
    says="invalid case style for method 'saved'"
    ;;
member-without-suffix)
    sed -i 's/return saved_;/return saved;/; s/bool saved_ = false;/bool saved = false;/' \
        "$tree/entry_window/frm_add.h"
    fails="tidy"
    says="invalid case style for private member 'saved'"
    ;;
fix-names)
    sed -i 's/bool Saved() const/bool saved() const/; s/add.Saved()/add.saved()/' \
        "$tree/entry_window/frm_add.h" "$tree/main_window/frm_main.cpp"
    says="all checks passed"
    ;;
braceless-outside-database)
    # The fuzz targets are a project of their own, so the build's database
    # does not list them; they are checked all the same.
    put tests/fuzz/targets/fuzz_count.cpp <<'EOF'
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size == 0)
        return 0;
    return bytes[0] == 0 ? 0 : 0;
}
EOF
    fails="tidy"
    says="fuzz_count.cpp:5:19: error: statement should be inside braces"
    ;;
use-after-move)
    put diary/store/entry_count.cpp <<'EOF'
#include "diary/store/entry_count.h"

#include <utility>

int CountEntries(const QStringList& names) {
    QStringList kept = names;
    const QStringList taken = std::move(kept);
    return int(taken.size() + kept.size());
}
EOF
    fails="tidy"
    says="bugprone-use-after-move"
    ;;
data-includes-shell)
    sed -i 's|#include <QStringList>|#include <QStringList>\n\n#include "shell/skin.h"|' \
        "$tree/diary/store/entry_count.h"
    fails="includes"
    says='the Qt Core-only library diary may not include "shell/skin.h" of the shell'
    ;;
data-includes-window)
    sed -i 's|#include "diary/store/entry_count.h"|#include "diary/store/entry_count.h"\n#include "main_window/frm_main.h"|' \
        "$tree/diary/store/entry_count.cpp"
    fails="includes"
    says='the Qt Core-only library diary may not include "main_window/frm_main.h" of the window main_window'
    ;;
data-includes-widgets)
    sed -i 's|#include <QStringList>|#include <QStringList>\n#include <QWidget>|' "$tree/diary/store/entry_count.h"
    fails="includes"
    says="the Qt Core-only library diary includes <QWidget> of QtWidgets"
    ;;
data-includes-upward)
    put diary/text/names.h <<'EOF'
#pragma once

#include "diary/store/entry_count.h"
EOF
    fails="includes"
    says='"diary/store/entry_count.h" lies in diary/store/, above diary/text/; the data layer includes only downward'
    ;;
data-circle)
    put diary/store/entry_total.h <<'EOF'
#pragma once

#include "diary/store/entry_count.h"
EOF
    sed -i 's|#include <QStringList>|#include <QStringList>\n\n#include "diary/store/entry_total.h"|' \
        "$tree/diary/store/entry_count.h"
    fails="includes"
    says="a circle of includes in the data layer: diary/store/entry_count, diary/store/entry_total"
    ;;
data-outside-layers)
    put diary/loose.h <<'EOF'
#pragma once
EOF
    fails="includes"
    says="diary/loose.h: in no folder of the data layer"
    ;;
cli-includes-shell)
    sed -i 's|#include "diary/store/entry_count.h"|#include "diary/store/entry_count.h"\n#include "shell/skin.h"|' \
        "$tree/cli/list_command.cpp"
    fails="includes"
    says='the Qt Core-only library cli may not include "shell/skin.h"'
    ;;
window-includes-window)
    put entry_window/frm_add.cpp <<'EOF'
#include "entry_window/frm_add.h"

#include "main_window/frm_main.h"

bool WriteAnother() {
    return WriteEntry();
}
EOF
    fails="includes"
    says="ARCHITECTURE.md's window table does not allow it"
    ;;
bare-include)
    sed -i 's|#include "main_window/frm_main.h"|#include "frm_main.h"|' "$tree/main_window/frm_main.cpp"
    fails="includes"
    says='include "frm_main.h" as "folder/file.h" from the root'
    ;;
unknown-folder)
    put plugins/plugin.cpp <<'EOF'
int PluginVersion() {
    return 1;
}
EOF
    fails="includes"
    says="plugins/plugin.cpp: in no unit of the table"
    ;;
long-subject)
    # History before the rule's first commit keeps its subjects.
    git_=(git -C "$tree" -c user.name=Penlark -c user.email=penlark@localhost)
    "${git_[@]}" init -q
    "${git_[@]}" add -A
    "${git_[@]}" commit -q -m "An old subject from before the rule, which is longer than seventy-two characters"
    export PENLARK_SUBJECT_BASE=$("${git_[@]}" rev-parse HEAD)
    "${git_[@]}" commit -q --allow-empty -m "A subject of seventy-two characters, like this one, passes the rule too."
    "${git_[@]}" commit -q --allow-empty -m "A subject of seventy-three characters fails the rule, as it should do too"
    fails="commits"
    says="73 characters: A subject of seventy-three"
    ;;
fix)
    # Formatting, a brace-less body and a bare include, all rewritten by --fix.
    put main_window/frm_main.cpp <<'EOF'
#include "frm_main.h"

#include "diary/store/entry_count.h"
#include "entry_window/frm_add.h"
#include "shell/skin.h"

bool WriteEntry() {   const FrmAdd add;
    if (!add.Saved())
        return false;
    return HotColour().isValid();
}
EOF
    says="all checks passed"
    ;;
*)
    echo "unknown case $case" >&2
    exit 2
    ;;
esac

# A compile database as the build writes it: without the fuzz targets.
flags="-std=c++20 -fPIC -I$tree"
if [ -z "${QT_INCLUDES:-}" ] && qt=$(qtpaths6 --query QT_INSTALL_HEADERS 2>/dev/null); then
    QT_INCLUDES="$qt:$qt/QtCore:$qt/QtGui:$qt/QtWidgets"
fi
IFS=':' read -r -a qt_dirs <<<"${QT_INCLUDES:-}"
for dir in "${qt_dirs[@]}"; do
    [ -n "$dir" ] && flags+=" -isystem $dir"
done
mkdir -p "$tree/build"
(
    cd "$tree"
    first=1
    echo "["
    for file in $(find . -path ./build -prune -o -path ./tests/fuzz -prune -o -name '*.cpp' -print | sort); do
        [ $first = 1 ] || echo ","
        first=0
        printf '{"directory": "%s", "file": "%s", "command": "c++ %s -c %s"}' \
            "$tree" "${file#./}" "$flags" "${file#./}"
    done
    echo "]"
) >"$tree/build/compile_commands.json"

args=(--root "$tree" --build "$tree/build" --jobs 2)
[ "$case" = fix ] && args+=(--fix)
[ "$case" = fix-names ] && args+=(--fix-names)
set +e
output=$("$src/scripts/check-code.sh" "${args[@]}" 2>&1)
status=$?
set -e
echo "$output"

problem=""
if [ -z "$fails" ] && [ $status -ne 0 ]; then
    problem="the checks failed on a tree that keeps the rules"
elif [ -n "$fails" ] && ! grep -qxF "check-code: FAILED: $fails (see CONTRIBUTING.md; --fix rewrites format, braces and include paths)" <<<"$output"; then
    problem="expected exactly the check '$fails' to fail (status $status)"
elif ! grep -qF -- "$says" <<<"$output"; then
    problem="the output does not say: $says"
fi
if [ "$case" = fix ] && [ -z "$problem" ]; then
    fixed=$(cat "$tree/main_window/frm_main.cpp")
    if ! grep -qF '#include "main_window/frm_main.h"' <<<"$fixed" ||
        ! grep -qF 'if (!add.Saved()) {' <<<"$fixed"; then
        problem="--fix left main_window/frm_main.cpp as:
$fixed"
    fi
fi
if [ "$case" = fix-names ] && [ -z "$problem" ] &&
    ! grep -qF 'add.Saved()' "$tree/main_window/frm_main.cpp"; then
    problem="--fix-names did not rename the call in main_window/frm_main.cpp"
fi
if [ -n "$problem" ]; then
    echo "FAILED ($case): $problem" >&2
    exit 1
fi
echo "ok ($case)"
