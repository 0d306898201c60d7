#!/usr/bin/env python3
"""The include rules of CONTRIBUTING.md, checked over C++ files.

  check_includes.py [--root DIR] [--fix] FILE...

FILEs are paths relative to the root. Every quoted include names a file of
the tree as "folder/file.h" from the root; every file belongs to one unit of
the table below, and a unit includes only the project headers and the Qt
modules the table allows it. A window includes another window's header only
where the table "| Window | May include |" in ARCHITECTURE.md lists it.
--fix rewrites a bare or relative quoted include into its "folder/file.h"
form where the file it names can be found, then checks as usual. Exits 1 on
any breach, printing one line per breach.
"""

import argparse
import glob
import os
import re
import sys

# Which unit a file belongs to: the first pattern that starts its path wins.
# A pattern ending in "/" names a folder. A new folder of C++ files needs a
# line here (and its place in ARCHITECTURE.md).
UNITS = [
    ("diary/", "diary"),
    ("export/html_diary.", "html_diary"),
    ("export/web_page.", "web_page"),
    ("export/export_form.", "export_form"),
    ("export/frm_output.", "export_dialog"),
    ("export/frm_web_export.", "web_export"),
    ("history_window/", "history_window"),
    ("cli/", "cli"),
    ("assets/", "assets"),
    ("tools/", "tools"),
    ("shell/main.cpp", "program"),
    ("shell/windows_loader.", "program"),
    ("shell/windows_module.h", "program"),
    ("shell/windows_main.cpp", "windows_main"),
    ("shell/", "shell"),
    ("main_window/", "main_window"),
    ("entry_window/", "entry_window"),
    ("calendar/", "calendar"),
    ("intro/", "intro"),
    ("tests/", "tests"),
    ("bench/", "bench"),
]

# The folders of the data layer, from the bottom up: a file includes only
# headers of its own folder and of the folders below it, and no files of the
# layer include one another in a circle.
DATA_LAYERS = ["diary/text/", "diary/files/", "diary/crypto/", "diary/listing/", "diary/settings/",
               "diary/history/", "diary/store/", "diary/search/", "diary/facts/"]

CORE = {"diary", "html_diary", "web_page", "cli", "assets"}  # libraries that link Qt Core only
WINDOWS = {"main_window", "entry_window", "export_form", "export_dialog", "web_export", "intro",
           "history_window", "calendar"}
EVERYTHING = {unit for _, unit in UNITS}

# The project headers each unit may include (a window also its own and what
# ARCHITECTURE.md allows), and the Qt modules it may use.
MAY_INCLUDE = {
    "diary": {"diary"},
    "html_diary": {"diary", "html_diary"},
    "web_page": {"diary", "html_diary", "web_page"},
    "cli": {"diary", "html_diary", "web_page", "cli"},
    "assets": {"assets"},
    "tools": {"tools"},
    "shell": {"diary", "html_diary", "web_page", "assets", "shell"},
    "program": {"cli", "program"},
    "windows_main": EVERYTHING - {"tests", "bench", "cli"},
    "tests": EVERYTHING,
    "bench": EVERYTHING - {"tests"},
}
for window in WINDOWS:
    MAY_INCLUDE[window] = {"diary", "html_diary", "web_page", "assets", "shell", window}

WIDGET_MODULES = {"QtCore", "QtGui", "QtWidgets"}
QT_MODULES = {unit: {"QtCore"} for unit in CORE}
QT_MODULES.update({"tools": {"QtCore", "QtGui"}, "shell": WIDGET_MODULES,
                   "program": {"QtCore"}, "windows_main": WIDGET_MODULES})
QT_MODULES.update({window: WIDGET_MODULES for window in WINDOWS})

INCLUDE = re.compile(r'^(\s*#\s*include\s*)([<"])([^>"]+)([>"])')
ALLOW_TABLE_HEAD = re.compile(r"^\|\s*Window\s*\|\s*May include\s*\|\s*$")


def unit_of(path):
    for pattern, unit in UNITS:
        if path.startswith(pattern):
            return unit
    return None


def layer_of(path):
    for number, folder in enumerate(DATA_LAYERS):
        if path.startswith(folder):
            return number
    return None


def describe(unit):
    if unit in WINDOWS:
        return f"the window {unit}"
    if unit in CORE:
        return f"the Qt Core-only library {unit}"
    return {"program": "the program's main", "windows_main": "the windows' main"}.get(
        unit, f"the {unit}")


def window_allowances(root):
    """(window unit, header path) pairs from ARCHITECTURE.md's table."""
    path = os.path.join(root, "ARCHITECTURE.md")
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as e:
        sys.exit(f"check_includes: cannot read {path}: {e.strerror}")
    for start, line in enumerate(lines):
        if ALLOW_TABLE_HEAD.match(line):
            break
    else:
        sys.exit(f"check_includes: {path} has no table headed '| Window | May include |'")
    allowed = set()
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        who = re.findall(r"`([^`]+)`", cells[0])
        unit = unit_of(who[0]) if who else None
        if unit not in WINDOWS:
            sys.exit(f"check_includes: {path}: '{cells[0]}' in the window table is no window")
        for header in re.findall(r"`([^`]+)`", cells[1] if len(cells) > 1 else ""):
            allowed.add((unit, header))
    return allowed


def qt_module_index():
    """Header name -> Qt module (QString -> QtCore), from the installed headers."""
    roots = ([os.environ["PENLARK_QT_HEADERS"]] if os.environ.get("PENLARK_QT_HEADERS") else
             glob.glob("/usr/include/*/qt6") + glob.glob("/usr/include/qt6"))
    for qt in roots:
        if os.path.isdir(os.path.join(qt, "QtCore")):
            index = {}
            for module in sorted(os.listdir(qt)):
                folder = os.path.join(qt, module)
                if module.startswith("Qt") and os.path.isdir(folder):
                    for name in os.listdir(folder):
                        index.setdefault(name, module)
            return index
    sys.exit("check_includes: Qt 6 headers not found (set PENLARK_QT_HEADERS)")


def qt_module(header, index):
    if "/" in header:
        module = header.split("/", 1)[0]
        return module if module.startswith("Qt") else None
    return index.get(header) if header.startswith("Q") else None


def resolve(root, includer, name):
    """The root-relative path a quoted include means, or None."""
    here = os.path.dirname(includer)
    candidates = [name, os.path.join(here, name), os.path.join("tests", "support", name)]
    for candidate in candidates:
        candidate = os.path.normpath(candidate)
        if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def fix_file(root, path):
    full = os.path.join(root, path)
    with open(full, encoding="utf-8") as f:
        lines = f.read().split("\n")
    changed = False
    for i, line in enumerate(lines):
        m = INCLUDE.match(line)
        if not m or m.group(2) != '"' or os.path.isfile(os.path.join(root, m.group(3))):
            continue
        target = resolve(root, path, m.group(3))
        if target:
            lines[i] = f'{m.group(1)}"{target}"{line[m.end():]}'
            changed = True
    if changed:
        with open(full, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))


def check_file(root, path, allowed, qt_index):
    breaches = []
    unit = unit_of(path)
    if unit is None:
        return [f"{path}: in no unit of the table in scripts/check_includes.py; "
                "add its folder there and to ARCHITECTURE.md"]
    layer = layer_of(path)
    if unit == "diary" and layer is None:
        return [f"{path}: in no folder of the data layer; put it in one of "
                f"{', '.join(DATA_LAYERS)} (scripts/check_includes.py, ARCHITECTURE.md)"]
    with open(os.path.join(root, path), encoding="utf-8") as f:
        lines = f.read().splitlines()
    for number, line in enumerate(lines, 1):
        m = INCLUDE.match(line)
        if not m:
            continue
        name = m.group(3)
        where = f"{path}:{number}"
        if m.group(2) == "<":
            module = qt_module(name, qt_index)
            modules = QT_MODULES.get(unit)
            if module and modules is not None and module not in modules:
                breaches.append(f"{where}: {describe(unit)} includes <{name}> of {module}; "
                                f"it may use {', '.join(sorted(modules))} only")
            continue
        if "/" not in name or os.path.normpath(name) != name or name.startswith(".."):
            breaches.append(f'{where}: include "{name}" as "folder/file.h" from the root')
            continue
        if not os.path.isfile(os.path.join(root, name)):
            breaches.append(f'{where}: "{name}" names no file of the tree')
            continue
        target = unit_of(name)
        if layer is not None and target == "diary" and layer_of(name) > layer:
            breaches.append(f'{where}: "{name}" lies in {DATA_LAYERS[layer_of(name)]}, above '
                            f"{DATA_LAYERS[layer]}; the data layer includes only downward")
            continue
        if target is None or target in MAY_INCLUDE[unit]:
            continue
        if unit in WINDOWS and target in WINDOWS:
            if (unit, name) not in allowed:
                breaches.append(f'{where}: {describe(unit)} includes "{name}" of {describe(target)}; '
                                "ARCHITECTURE.md's window table does not allow it")
            continue
        breaches.append(f'{where}: {describe(unit)} may not include "{name}" of {describe(target)}')
    return breaches


def data_circles(root, paths):
    """Circles of includes among the data layer's files, each as a list of
    file stems (a source and its header are one), or [] when there is none."""
    stem = lambda path: os.path.splitext(path)[0]
    edges = {}
    for path in paths:
        if layer_of(path) is None:
            continue
        with open(os.path.join(root, path), encoding="utf-8") as f:
            for line in f.read().splitlines():
                m = INCLUDE.match(line)
                if m and m.group(2) == '"' and layer_of(m.group(3)) is not None:
                    if stem(m.group(3)) != stem(path):
                        edges.setdefault(stem(path), set()).add(stem(m.group(3)))
    # Tarjan's strongly connected components, without recursion.
    index, low, on_stack, stack, circles, counter = {}, {}, set(), [], [], [0]
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is None:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[node])
                if low[node] == index[node]:
                    circle = []
                    while True:
                        member = stack.pop()
                        on_stack.discard(member)
                        circle.append(member)
                        if member == node:
                            break
                    if len(circle) > 1:
                        circles.append(sorted(circle))
            elif child not in index:
                index[child] = low[child] = counter[0]
                counter[0] += 1
                stack.append(child)
                on_stack.add(child)
                work.append((child, iter(sorted(edges.get(child, ())))))
            elif child in on_stack:
                low[node] = min(low[node], index[child])
    return circles


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("--fix", action="store_true")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    if args.fix:
        for path in args.files:
            fix_file(root, path)
    allowed = window_allowances(root)
    qt_index = qt_module_index()
    breaches = []
    for path in args.files:
        breaches += check_file(root, path, allowed, qt_index)
    for circle in data_circles(root, args.files):
        breaches.append(f"a circle of includes in the data layer: {', '.join(circle)}")
    for breach in breaches:
        print(breach)
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
