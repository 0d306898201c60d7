"""The install by the README's run command and what it leaves behind."""

import configparser
import os
import re
import shutil
import subprocess
import xml.etree.ElementTree as ElementTree

import browser
from ppm_image import png_size
from program_run import OPENPGP_MODULE, WINDOWS_MODULE, Run, expect, paths
from window_checks import INTRO_TITLE


# --- install -----------------------------------------------------------------

def cmd_install(args):
    work, home, prefix, binary = paths(args)
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    # With no display an accidental start fails at once instead of hanging.
    # The test command checked the packages before the build, and the Release
    # build stays in the work folder, out of the source tree.
    env.update(HOME=home, PENLARK_HOME=prefix, PENLARK_NO_START="1", PENLARK_SKIP_DEPS="1",
               QT_QPA_PLATFORM="xcb", PENLARK_BUILD_DIR=os.path.join(work, "release-build"))
    run_sh = os.path.join(os.path.abspath(args.source), "scripts", "run.sh")
    print(f"running {run_sh} with PENLARK_HOME={prefix}", flush=True)
    result = subprocess.run([run_sh], env=env, timeout=1700)
    expect(result.returncode == 0, f"scripts/run.sh failed with {result.returncode}")
    expect(os.access(binary, os.X_OK), f"no program at {binary} after the install")
    print("installed", binary)


# --- installed tree ----------------------------------------------------------

def desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    expect(parser.has_section("Desktop Entry"), f"{path} has no [Desktop Entry] group")
    return parser["Desktop Entry"]


def exec_program(value):
    """The program named by a desktop entry's Exec key (first argument)."""
    if value.startswith('"'):
        end = value.index('"', 1)
        return value[1:end]
    return value.split()[0]


THEME_SIZES = (16, 24, 32, 48, 64, 128, 256)


def check_theme_icons(entry, prefix, home):
    """The desktop entry names its icon by the theme's name; the install puts
    the pictures at every size and as vector graphics into the prefix's
    hicolor theme, and the run command into the user's. Gives their paths."""
    expect(entry.get("Icon") == "penlark", f"desktop entry Icon={entry.get('Icon')!r}")
    theme = os.path.join(prefix, "share", "icons", "hicolor")
    user_theme = os.path.join(home, ".local", "share", "icons", "hicolor")
    paths = []
    for size in THEME_SIZES:
        name = os.path.join(f"{size}x{size}", "apps", "penlark.png")
        path = os.path.join(theme, name)
        expect(os.path.isfile(path), f"missing icon {path}")
        with open(path, "rb") as f:
            blob = f.read()
        expect(png_size(blob) == (size, size),
               f"the icon {path} is {png_size(blob)}, expected a {size}x{size} PNG")
        copy = os.path.join(user_theme, name)
        expect(os.path.isfile(copy), f"the run command left no icon at {copy}")
        with open(copy, "rb") as f:
            expect(f.read() == blob, f"{copy} differs from {path}")
        paths.append(path)

    svg = os.path.join(theme, "scalable", "apps", "penlark.svg")
    expect(os.path.isfile(svg), f"missing icon {svg}")
    root = ElementTree.parse(svg).getroot()
    expect(root.tag == "{http://www.w3.org/2000/svg}svg" and root.get("viewBox") == "0 0 32 32",
           f"{svg} is not an SVG picture on the icon's 32 x 32 grid")
    copy = os.path.join(user_theme, "scalable", "apps", "penlark.svg")
    expect(os.path.isfile(copy), f"the run command left no icon at {copy}")
    # Drawn by a browser, the vector picture is the 256-pixel one.
    drawn = browser.picture(svg, 256, 256)
    pixels = browser.png_picture(paths[-1])
    difference = sum(abs(a - b) for a, b in zip(drawn.data, pixels.data)) / len(pixels.data)
    expect(difference < 6, f"{svg} drawn by Chromium differs from the 256 px icon by "
                           f"{difference:.1f} levels on average")
    print(f"the vector icon drawn by Chromium is the 256 px icon within {difference:.1f} levels")
    return paths + [svg]


def cmd_installed_tree(args):
    work, home, prefix, binary = paths(args)
    with open(binary, "rb") as f:
        expect(f.read(4) == b"\x7fELF", f"{binary} is not a program")
    expect(os.access(binary, os.X_OK), f"{binary} is not executable")
    # The windows' and the OpenPGP module, which the program loads by their
    # paths from its own.
    for name in (WINDOWS_MODULE, OPENPGP_MODULE):
        module = os.path.join(prefix, name)
        with open(module, "rb") as f:
            expect(f.read(4) == b"\x7fELF", f"{module} is not a library")

    # The manual page and the completions, in the folder and where the
    # user's man, bash and zsh find them.
    for installed, user_copy in (
            (("man", "man1", "penlark.1"), ("man", "man1", "penlark.1")),
            (("bash-completion", "completions", "penlark"),
             ("bash-completion", "completions", "penlark")),
            (("zsh", "vendor-completions", "_penlark"), ("zsh", "site-functions", "_penlark"))):
        path = os.path.join(prefix, "share", *installed)
        copy = os.path.join(home, ".local", "share", *user_copy)
        expect(os.path.isfile(path), f"missing {path}")
        with open(path, "rb") as f, open(copy, "rb") as g:
            expect(f.read() == g.read(), f"{copy} is not the installed {path}")

    desktop_path = os.path.join(prefix, "share", "applications", "penlark.desktop")
    expect(os.path.isfile(desktop_path), f"missing {desktop_path}")
    entry = desktop_entry(desktop_path)
    for key, value in (("Type", "Application"), ("Name", "Penlark"), ("Terminal", "false")):
        expect(entry.get(key) == value, f"desktop entry {key}={entry.get(key)!r}, expected {value!r}")
    program = exec_program(entry.get("Exec", ""))
    expect(os.path.isabs(program), f"Exec names {program!r}, not an absolute path")
    expect(os.path.samefile(program, binary),
           f"Exec names {program!r}, not the installed program {binary}")

    icon_paths = check_theme_icons(entry, prefix, home)
    meta_path = os.path.join(prefix, "share", "metainfo", "org.penlark.Penlark.metainfo.xml")
    expect(os.path.isfile(meta_path), f"missing {meta_path}")
    root = ElementTree.parse(meta_path).getroot()
    expect(root.tag == "component" and root.get("type") == "desktop-application",
           "the metainfo is not a desktop-application component")
    expect(root.findtext("id") == "org.penlark.Penlark", f"metainfo id {root.findtext('id')!r}")
    launchable = root.find("launchable")
    expect(launchable is not None and launchable.text == "penlark.desktop",
           "the metainfo does not name penlark.desktop as its launchable")
    expect(root.findtext("provides/binary") == "penlark", "the metainfo provides no binary penlark")

    menu_copy = os.path.join(home, ".local", "share", "applications", "penlark.desktop")
    expect(os.path.isfile(menu_copy), f"the run command left no menu entry at {menu_copy}")
    with open(menu_copy, "rb") as a, open(desktop_path, "rb") as b:
        expect(a.read() == b.read(), "the menu entry differs from the installed desktop entry")

    # Validators where the machine has them; only errors count (appstreamcli
    # also fails on advice such as a reverse-DNS id).
    for tool, tool_args in (("desktop-file-validate", [desktop_path]),
                            ("appstreamcli", ["validate", "--no-net", meta_path])):
        if shutil.which(tool):
            result = subprocess.run([tool, *tool_args], capture_output=True, text=True)
            report = result.stdout + result.stderr
            errors = [line for line in report.splitlines()
                      if line.startswith("E:") or ": error:" in line]
            expect(not errors, f"{tool} finds errors:\n{report}")
            if report.strip():
                print(f"{tool} says:\n{report.strip()}")
    print("installed tree ok:", binary, desktop_path, meta_path, *icon_paths)


# --- input methods -----------------------------------------------------------

def deps_packages(source, name="packages"):
    """The package list `name` of scripts/install-deps.sh: packages for
    building and running, test_packages for what the tests add."""
    with open(os.path.join(source, "scripts", "install-deps.sh"), encoding="utf-8") as f:
        text = f.read()
    match = re.search(rf"^{name}=\((.*?)\)", text, re.S | re.M)
    expect(match, f"scripts/install-deps.sh has no {name}=( ... ) list")
    words = []
    for line in match.group(1).splitlines():
        words += line.split("#", 1)[0].split()
    return words


def package_installed(name):
    """Whether the package's files are on the machine, whatever dpkg still
    has to do for it (triggers pending, half-configured, unpacked)."""
    result = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Status}", name],
                            capture_output=True, text=True)
    return result.returncode == 0 and result.stdout.strip() not in ("", "not-installed",
                                                                     "config-files")


def package_files(name):
    result = subprocess.run(["dpkg-query", "-L", name], capture_output=True, text=True)
    return result.stdout.split("\n") if result.returncode == 0 else []


def cmd_input_methods(args):
    listed = deps_packages(os.path.abspath(args.source))
    # The ibus plugin ships in libqt6gui6, which qt6-base-dev brings in;
    # fcitx5 has its own package.
    expect("fcitx5-frontend-qt6" in listed, "install-deps.sh does not install fcitx5-frontend-qt6")
    expect("qt6-base-dev" in listed or "libqt6gui6" in listed,
           "install-deps.sh installs neither qt6-base-dev nor libqt6gui6")
    plugins = {}
    for package, plugin, key in (("libqt6gui6", "libibusplatforminputcontextplugin.so", "ibus"),
                                 ("fcitx5-frontend-qt6", "platforminputcontextplugin.so", "fcitx")):
        expect(package_installed(package), f"{package} is not installed after install-deps.sh")
        files = [p for p in package_files(package)
                 if "/qt6/plugins/platforminputcontexts/" in p and p.endswith(plugin)]
        expect(len(files) == 1, f"{package} ships no Qt 6 input-context plugin")
        expect(os.path.isfile(files[0]), f"{files[0]} of {package} is missing")
        plugins[key] = files[0]
        print(f"{package}: {files[0]}")

    # The installed program, started with QT_IM_MODULE set as the README
    # says, loads the framework's plugin.
    work, home, prefix, binary = paths(args)
    expect(os.access(binary, os.X_OK), f"no installed program at {binary}: run install first")
    run = Run(os.path.join(work, "input-methods"))
    failed = True
    try:
        for key, plugin in plugins.items():
            program = run.start(binary, {"QT_IM_MODULE": key, "QT_DEBUG_PLUGINS": "1"})
            run.x.wait_for_window(INTRO_TITLE)
            program.stop()
            loaded = f'"{plugin}" loaded library'
            expect(loaded in program.output(),
                   f"with QT_IM_MODULE={key} the program did not load {plugin}")
            print(f"QT_IM_MODULE={key}: the program loads {plugin}")
        failed = False
    finally:
        run.close(failed)
