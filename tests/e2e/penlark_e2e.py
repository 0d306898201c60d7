#!/usr/bin/env python3
"""End-to-end tests of the installed Penlark under a private X server.

Subcommands:
  install         install the program the way the README's run command does
                  (scripts/run.sh with PENLARK_NO_START=1) into <work>/home
  installed-tree  check what the install put into the prefix
  input-methods   check that the Qt 6 input-method plugins are installed
  road            drive the installed program through the life of an entry
  screenshots     take the README's screenshots of the four windows

Every subcommand exits non-zero on the first failed check, naming it; the
road and the screenshots leave the last screen as failure.png in their
work folder.
"""

import argparse
import configparser
import datetime
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import diary_files  # noqa: E402
from ppm_image import WHITE, mismatches, png_size  # noqa: E402
from x11_session import Program, TimeoutFailure, XSession, wait_until  # noqa: E402

INTRO_TITLE = "Welcome to Penlark!"
MAIN_TITLE = "Penlark"
ENTRY_TITLE = "新しいページ"
EXPORT_TITLE = "公開用HTML作成"
SAVE_BOX_TITLE = "Pen Lark"

STRIPE_A = (200, 200, 255)
STRIPE_B = (220, 220, 255)
BLUE = (0, 0, 255)

# Faces of the capsule button rows, sampled at face column 3, row 11 (clear
# of the caption, the stipple and the grooves), and at row 7, the highlight.
NORMAL_FACE = (227, 227, 233)
HOT_FACE = (255, 174, 180)
FACE_TOLERANCE = 10


def fail(message):
    raise AssertionError(message)


def expect(condition, message):
    if not condition:
        fail(message)


def paths(args):
    work = os.path.abspath(args.work)
    home = os.path.join(work, "home")
    prefix = os.path.join(home, "Penlark")
    return work, home, prefix, os.path.join(prefix, "penlark")


# --- install -----------------------------------------------------------------

def cmd_install(args):
    work, home, prefix, binary = paths(args)
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    # With no display an accidental start fails at once instead of hanging.
    env.update(HOME=home, PENLARK_HOME=prefix, PENLARK_NO_START="1", QT_QPA_PLATFORM="xcb")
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


def cmd_installed_tree(args):
    work, home, prefix, binary = paths(args)
    with open(binary, "rb") as f:
        expect(f.read(4) == b"\x7fELF", f"{binary} is not a program")
    expect(os.access(binary, os.X_OK), f"{binary} is not executable")

    desktop_path = os.path.join(prefix, "share", "applications", "penlark.desktop")
    expect(os.path.isfile(desktop_path), f"missing {desktop_path}")
    entry = desktop_entry(desktop_path)
    for key, value in (("Type", "Application"), ("Name", "Penlark"), ("Terminal", "false")):
        expect(entry.get(key) == value, f"desktop entry {key}={entry.get(key)!r}, expected {value!r}")
    program = exec_program(entry.get("Exec", ""))
    expect(os.path.isabs(program), f"Exec names {program!r}, not an absolute path")
    expect(os.path.samefile(program, binary),
           f"Exec names {program!r}, not the installed program {binary}")

    icon = entry.get("Icon", "")
    if os.path.isabs(icon):
        icon_path = icon
    else:
        icon_path = os.path.join(prefix, "share", "icons", "hicolor", "32x32", "apps", icon + ".png")
    expect(os.path.realpath(icon_path).startswith(os.path.realpath(prefix) + os.sep),
           f"icon {icon_path} is not inside the prefix {prefix}")
    expect(os.path.isfile(icon_path), f"the icon {icon_path} named by the desktop entry is missing")
    with open(icon_path, "rb") as f:
        size = png_size(f.read())
    expect(size == (32, 32), f"the icon {icon_path} is {size}, expected a 32x32 PNG")

    meta_path = os.path.join(prefix, "share", "metainfo", "penlark.metainfo.xml")
    expect(os.path.isfile(meta_path), f"missing {meta_path}")
    root = ElementTree.parse(meta_path).getroot()
    expect(root.tag == "component" and root.get("type") == "desktop-application",
           "the metainfo is not a desktop-application component")
    expect(root.findtext("id") == "penlark", f"metainfo id {root.findtext('id')!r}")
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
    print("installed tree ok:", binary, desktop_path, icon_path, meta_path)


# --- input methods -----------------------------------------------------------

def deps_packages(source):
    with open(os.path.join(source, "scripts", "install-deps.sh"), encoding="utf-8") as f:
        text = f.read()
    match = re.search(r"packages=\((.*?)\)", text, re.S)
    expect(match, "scripts/install-deps.sh has no packages=( ... ) list")
    words = []
    for line in match.group(1).splitlines():
        words += line.split("#", 1)[0].split()
    return words


def package_installed(name):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", name],
                            capture_output=True, text=True)
    return result.returncode == 0 and "install ok installed" in result.stdout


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


# --- shared driving helpers --------------------------------------------------

class Run:
    """One program run under one X server, with step logging and a picture of
    the screen when a step fails."""

    def __init__(self, folder):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        self.folder = folder
        self.config = os.path.join(folder, "config")
        os.makedirs(self.config)
        self.x = XSession(os.path.join(folder, "xvfb.log"))
        self.programs = []
        self.windows = {}

    def start(self, binary, extra_env=None):
        program = Program(self.x, binary, self.config,
                          os.path.join(self.folder, f"program-{len(self.programs) + 1}.log"),
                          extra_env)
        self.programs.append(program)
        return program

    def settings(self, key):
        return diary_files.read_ini_value(os.path.join(self.config, "penlark", "at.ini"), "sv", key)

    def close(self, failed):
        if failed:
            try:
                self.x.screenshot().save_png(os.path.join(self.folder, "failure.png"))
                print(f"screen at the failure: {os.path.join(self.folder, 'failure.png')}")
            except Exception as e:  # the X server may be gone already
                print(f"no picture of the failure: {e}")
            for program in self.programs:
                print(f"--- {program.log_path}\n{program.output()}")
        for program in self.programs:
            program.stop()
        self.x.close()


def step(name):
    print(f"[{time.strftime('%H:%M:%S')}] {name}", flush=True)


def wait_pixels(run, window, expectations, what, timeout=10):
    """Waits until every expected pixel of the window's client area is there;
    gives the picture."""

    def probe():
        image = run.x.view(window)
        bad = mismatches(image, expectations)
        return image if not bad else (False, "; ".join(bad[:6]))

    return wait_until(what, probe, timeout)


def check_geometry(window, width, height, centred):
    expect((window.width, window.height) == (width, height),
           f"{window.name!r} has a client area of {window.width}x{window.height}, "
           f"expected {width}x{height}")
    if centred:
        cx = window.x + window.width / 2
        cy = window.y + window.height / 2
        expect(abs(cx - 640) <= 1 and abs(cy - 512) <= 1,
               f"{window!r} is not centred on the 1280x1024 screen")


def exact(x, y, rgb, what):
    return (x, y, rgb, 0, what)


def near(x, y, rgb, what, tolerance=4):
    return (x, y, rgb, tolerance, what)


# --- introduction screen -----------------------------------------------------

INTRO_FINAL = [
    exact(5, 120, STRIPE_A, "stripe A row at y 120"),
    exact(5, 121, STRIPE_B, "stripe B row at y 121"),
    exact(5, 122, WHITE, "white row at y 122"),
    exact(0, 120, BLUE, "blue frame at x 0"),
    exact(311, 120, BLUE, "blue frame at x 311"),
    exact(5, 0, BLUE, "blue frame at y 0"),
    exact(5, 212, BLUE, "blue frame at y 212"),
    exact(310, 210, STRIPE_A, "stripe A row at y 210"),
    exact(310, 211, STRIPE_B, "stripe B row at y 211"),
    # The rules run from x 10 towards x 301, which a line leaves undrawn.
    exact(10, 50, BLUE, "rule at y 50 from x 10"),
    exact(300, 50, BLUE, "rule at y 50 to x 300"),
    exact(9, 50, WHITE, "nothing left of the rule at y 50"),
    exact(301, 50, WHITE, "nothing right of the rule at y 50"),
    exact(10, 150, BLUE, "rule at y 150 from x 10"),
    exact(300, 150, BLUE, "rule at y 150 to x 300"),
    exact(301, 150, STRIPE_A, "stripe right of the rule at y 150"),
    # The button picture: rows 98 to 119, its border rows in the capsule's blues.
    exact(156, 97, STRIPE_B, "stripe just above the button picture"),
    near(156, 98, (128, 128, 192), "top border of the button picture"),
    near(156, 119, (95, 95, 175), "bottom border of the button picture"),
    exact(156, 120, STRIPE_A, "stripe just below the button picture"),
]

INTRO_STRIPES_NO_FRAME = [
    exact(5, 120, STRIPE_A, "stripe A row at y 120"),
    exact(5, 121, STRIPE_B, "stripe B row at y 121"),
    exact(5, 122, WHITE, "white row at y 122"),
    exact(0, 120, STRIPE_A, "no frame yet at x 0"),
]

CHECK1 = (72, 160, 169, 17)
CMD_CONT = (72, 180, 81, 29)
CMD_CANCEL = (160, 180, 81, 29)


def foreign(rgb):
    return rgb not in (STRIPE_A, STRIPE_B, WHITE, BLUE)


def control_drawn(image, rect, minimum):
    return image.count(foreign, *rect) >= minimum


def ticked(image):
    # The tick mark is drawn in the text colour inside the indicator at the
    # check box's left end; nothing there is dark when it is unticked.
    return image.count(lambda p: max(p) < 100, CHECK1[0], CHECK1[1], 16, CHECK1[3]) > 4


def watch_intro(run, intro):
    """Follows the animation until its controls show; gives the final picture."""
    shown = time.monotonic()
    seen = {"stripes without frame": False}

    def probe():
        image = run.x.view(intro)
        if run.x.named(MAIN_TITLE):
            fail("the main window is open during the introduction")
        controls = [control_drawn(image, CHECK1, 20), control_drawn(image, CMD_CONT, 50),
                    control_drawn(image, CMD_CANCEL, 50)]
        if not mismatches(image, INTRO_STRIPES_NO_FRAME):
            expect(not any(controls), "controls show before the animation has ended")
            seen["stripes without frame"] = True
        bad = mismatches(image, INTRO_FINAL)
        if all(controls):
            return image if not bad else (False, "; ".join(bad[:6]))
        return False, f"controls shown: {controls}; " + "; ".join(bad[:3])

    image = wait_until("the introduction to finish with its controls shown", probe, 20,
                       interval=0.05)
    elapsed = time.monotonic() - shown
    expect(seen["stripes without frame"],
           "never saw the stripes before the frame: the screen did not animate")
    expect(elapsed >= 3.5, f"the controls showed {elapsed:.1f} s after the window, "
                           "too soon for the animation")
    expect(ticked(image), "Check1 is not ticked at first")
    return image, elapsed


def pass_intro(run, shot=None):
    """Waits for the animation, then unticks Check1."""
    intro = run.x.wait_for_window(INTRO_TITLE)
    check_geometry(intro, 312, 213, centred=True)
    image, elapsed = watch_intro(run, intro)
    step(f"introduction finished after {elapsed:.1f} s, stripes, frame and rules in place")
    if shot:
        image.save_png(shot)
    run.x.click(intro, CHECK1[0] + 7, CHECK1[1] + 8)
    wait_until("Check1 to be unticked",
               lambda: not ticked(run.x.view(intro)) or (False, "still ticked"), 5)
    return intro


# --- main window -------------------------------------------------------------

LIST_X, LIST_Y = 5, 100       # picList's place in the main window
CARD_HEIGHT = 80
TOOLBAR_FACE = [(32, 48), (94, 48), (156, 48)]


def face_pixels(origin, hot, what):
    x, y = origin
    return [near(x + 3, y + 11, HOT_FACE if hot else NORMAL_FACE, f"{what} face",
                 FACE_TOLERANCE),
            near(x + 40, y + 7, (255, 192, 192) if hot else WHITE, f"{what} highlight row", 6)]


def toolbar_pixels(hot):
    names = ["日記を書く", "削除する", "HTML化"]
    pixels = []
    for k, origin in enumerate(TOOLBAR_FACE):
        pixels += face_pixels(origin, k == hot, f"toolbar button {names[k]}"
                              + (" (hot)" if k == hot else ""))
    pixels.append(near(20, 55, WHITE, "left cap highlight", 2))
    pixels.append(near(230, 55, WHITE, "right cap highlight", 2))
    pixels.append(near(2, 2, WHITE, "logo ground", 6))
    return pixels


def card_pixels(row, hot):
    """Pixels of a drawn card in row `row` of the list (main window coordinates)."""
    y = LIST_Y + CARD_HEIGHT * row
    x = LIST_X
    kind = "hot" if hot else "normal"
    if hot:
        strip = [(0, (0, 0, 255)), (94, (19, 31, 208)), (188, (38, 63, 161))]
        body = [(28, (250, 202, 202)), (50, (250, 180, 180))]
        light, dark = (255, 220, 220), (200, 100, 100)
    else:
        strip = [(0, (255, 0, 255)), (94, (208, 31, 236)), (188, (161, 63, 217))]
        body = [(28, (202, 202, 250)), (50, (180, 180, 250))]
        light, dark = (220, 220, 255), (100, 100, 200)
    what = f"{kind} card in row {row}"
    pixels = [exact(x + 5 + i, y + 6, rgb, f"{what}: strip column {i}") for i, rgb in strip]
    pixels += [exact(x + 100, y + 2 + i, rgb, f"{what}: body row {i}") for i, rgb in body]
    pixels += [exact(x + 2, y + 40, light, f"{what}: light bevel"),
               exact(x + 196, y + 40, dark, f"{what}: dark bevel"),
               exact(x + 197, y + 40, (130, 130, 130), f"{what}: shadow"),
               exact(x + 199, y + 40, WHITE, f"{what}: white margin")]
    return pixels


def no_card_pixels(row):
    y = LIST_Y + CARD_HEIGHT * row
    return [exact(LIST_X + 5, y + 6, WHITE, f"no card in row {row} (strip)"),
            exact(LIST_X + 100, y + 30, WHITE, f"no card in row {row} (body)")]


def band_steps(image, x, y, i):
    """The per-channel colour steps of a panel frame's caption band, read at its
    row i; None when the row is not 255 - i * step with steps of 2 to 10."""
    rgb = image.pixel(x, y + i)
    steps = []
    for c in rgb:
        if (255 - c) % i:
            return None
        steps.append((255 - c) // i)
    return tuple(steps) if all(2 <= s <= 10 for s in steps) else None


def check_main_frame(image):
    """The two gradient-framed panels: both caption bands darken row by row with
    the same random steps; the preview box is grey; the list starts empty."""
    bad = []
    steps = {(x, i): band_steps(image, x, 80, i) for x in (220, 500) for i in (10, 19)}
    if None in steps.values() or len(set(steps.values())) != 1:
        bad.append(f"caption bands are not one gradient with steps 2 to 10: {steps}")
    if image.pixel(220, 80) != WHITE or image.pixel(500, 80) != WHITE:
        bad.append("caption bands do not start white")
    step_set = set(steps.values())
    if len(step_set) == 1 and None not in step_set:
        rgb_steps = step_set.pop()

        def c(i):
            return tuple(255 - i * s for s in rgb_steps)

        # Places that whole-number line positions fix: the inner edges of the
        # left borders, the list panel's last row and the preview panel's
        # bottom band, one row per step.
        bad += mismatches(image, [exact(4, 300, c(20), "list panel, inner edge of its left border"),
                                  exact(234, 300, c(20), "preview panel, inner edge of its left border"),
                                  exact(100, 463, c(20), "list panel, last row of its bottom band"),
                                  exact(400, 445, c(1), "preview panel, bottom band step 1"),
                                  exact(400, 454, c(10), "preview panel, bottom band step 10"),
                                  exact(400, 463, c(19), "preview panel, bottom band step 19")])
    bad += mismatches(image, [exact(400, 400, (224, 224, 224), "preview box background"),
                              exact(LIST_X + 100, LIST_Y + 200, WHITE, "list background")])
    return bad


def hover_empty_row(run, main):
    """Points at the empty last row of the list and away again, so that no card
    is hot."""
    run.x.move(main, LIST_X + 150, LIST_Y + 3 * CARD_HEIGHT + 40)
    run.x.move_away()


def press_toolbar(run, main, k):
    x, y = TOOLBAR_FACE[k]
    run.x.move(main, x + 31, y + 20)
    wait_pixels(run, main, toolbar_pixels(hot=k), f"toolbar button {k} to light up")
    run.x.click(main, x + 31, y + 20)


def dismiss_box(run, known, what, key="Return", title=None):
    box = run.x.wait_for_new_window(known, what)
    if title is not None:
        expect(box.name == title, f"{what} has the caption {box.name!r}, expected {title!r}")
    run.x.key(box, key)
    run.x.wait_gone(box)
    return box


# --- new entry window --------------------------------------------------------

ROW_ORIGIN = (180, 387)
WRITE_FACE = (ROW_ORIGIN[0] + 32, ROW_ORIGIN[1])
CANCEL_FACE = (ROW_ORIGIN[0] + 94, ROW_ORIGIN[1])


def rail(top, what):
    colours = {2: (227, 227, 237), 3: (131, 131, 195), 4: (188, 188, 195), 5: (188, 188, 243),
               23: (95, 95, 154), 24: (88, 88, 174), 31: (229, 229, 229)}
    pixels = [exact(300, top + r, rgb, f"{what} bar rail row {r}") for r, rgb in colours.items()]
    pixels.append(exact(483, top + 3, (131, 131, 195), f"{what} bar rail to x 483"))
    return pixels


ENTRY_FRAME = [
    near(50, 0, (126, 165, 203), "frame: title band, top row"),
    near(50, 6, (150, 198, 245), "frame: title band highlight"),
    near(50, 18, (228, 228, 228), "frame: upper rim"),
    near(50, 26, (203, 203, 203), "frame: upper rim, bottom"),
    exact(25, 30, WHITE, "frame: page"),
    near(8, 53, (178, 204, 229), "frame: left band middle"),
    near(539, 53, (178, 204, 229), "frame: right band middle"),
    near(50, 421, (126, 165, 204), "frame: lower lip"),
    near(50, 426, (154, 199, 244), "frame: lower lip, bottom"),
    near(50, 428, (229, 229, 229), "frame: bottom band"),
    near(50, 434, (204, 204, 204), "frame: bottom band, last row"),
] + rail(48, "TITLE") + rail(80, "DATE") + [exact(400, 62, WHITE, "title box background")]


def covers(top, window, x, y):
    """Whether the window `top` lies over point (x, y) of `window`."""
    sx, sy = window.x + x, window.y + y
    return top.x <= sx < top.x + top.width and top.y <= sy < top.y + top.height


def write_entry(run, main, title=None, body=None, shot=None):
    """Opens 日記を書く, types what is given (None keeps the default text),
    presses 書く, checks the file and dismisses the message. Gives the new
    entry file's name."""
    before = set(diary_files.entry_names(run.diary))
    press_toolbar(run, main, 0)
    entry = run.x.wait_for_window(ENTRY_TITLE)
    check_geometry(entry, 548, 435, centred=True)
    wait_pixels(run, entry, ENTRY_FRAME + face_pixels(WRITE_FACE, False, "書く")
                + face_pixels(CANCEL_FACE, False, "やめる"),
                "the new entry window's frame, field bars and buttons")
    if title is not None:
        run.x.click(entry, 103 + 190, 56 + 7)
        run.x.run("xdotool", "key", "ctrl+a")
        run.x.type_text(title)
    if body is not None:
        run.x.click(entry, 32 + 240, 132 + 120)
        run.x.run("xdotool", "key", "ctrl+a")
        run.x.type_text(body)
    x, y = WRITE_FACE
    run.x.move(entry, x + 31, y + 20)
    image = wait_pixels(run, entry, face_pixels(WRITE_FACE, True, "書く (hot)")
                        + face_pixels(CANCEL_FACE, False, "やめる"), "書く to light up")
    if shot:
        image.save_png(shot)
    pressed = datetime.datetime.now().replace(microsecond=0)
    run.x.click(entry, x + 31, y + 20)
    run.x.wait_gone(entry)

    box = run.x.wait_for_new_window([main], "the save message")
    expect(box.name == SAVE_BOX_TITLE,
           f"the save message has the caption {box.name!r}, expected {SAVE_BOX_TITLE!r}")
    added = sorted(set(diary_files.entry_names(run.diary)) - before)
    expect(len(added) == 1, f"expected one new entry file while the message shows, got {added}")
    name = added[0]
    expect(diary_files.ENTRY_NAME.match(name), f"entry file name {name!r}")
    stamp = datetime.datetime.strptime(name[:14], "%Y%m%d%H%M%S")
    expect(pressed - datetime.timedelta(seconds=1) <= stamp <= datetime.datetime.now(),
           f"entry file {name} is not named from the time of saving ({pressed})")
    if len(before) <= 3:
        # The list takes the new entry in only once the message is dismissed.
        covered = [e for e in no_card_pixels(len(before)) if not covers(box, main, e[0], e[1])]
        bad = mismatches(run.x.view(main), covered)
        expect(not bad, "the list shows the new entry before the message is dismissed: "
               + "; ".join(bad))
    lasttime_before = run.settings("lasttime")
    run.x.key(box, "Return")
    run.x.wait_gone(box)
    dismissed = datetime.datetime.now().replace(microsecond=0)

    def lasttime_stored():
        value = run.settings("lasttime")
        return (value if value and value != lasttime_before
                else (False, f"lasttime is {value!r}"))

    value = wait_until("lasttime to be stored after the message", lasttime_stored, 5)
    expect(re.fullmatch(r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d", value), f"lasttime {value!r}")
    when = datetime.datetime.strptime(value, "%Y/%m/%d %H:%M:%S")
    expect(stamp <= when <= dismissed + datetime.timedelta(seconds=1),
           f"lasttime {value} is not the moment the save completed")

    expected = diary_files.entry_bytes("無題" if title is None else title,
                                       "本文をここに書いてください\n" if body is None else body)
    with open(os.path.join(run.diary, name), "rb") as f:
        content = f.read()
    expect(content == expected, f"{name} holds {content!r}, expected {expected!r}")
    return name


# --- the road of an entry ----------------------------------------------------

def dark(p):
    return max(p) < 100


def dark_rows(image, left, top, width, height):
    rows = [y for y in range(top, top + height)
            if any(dark(image.pixel(x, y)) for x in range(left, left + width))]
    return (rows[-1] - rows[0] + 1) if rows else 0


def cmd_road(args):
    work, home, prefix, binary = paths(args)
    expect(os.access(binary, os.X_OK), f"no installed program at {binary}: run install first")
    run = Run(os.path.join(work, "road"))
    run.diary = prefix
    for name in os.listdir(prefix):
        if name.endswith((".drf", ".html")):
            os.remove(os.path.join(prefix, name))
    failed = True
    try:
        road(run, binary)
        failed = False
    finally:
        run.close(failed)


def road(run, binary):
    step("start the installed program with no settings")
    program = run.start(binary)
    intro = pass_intro(run)

    step("untick, press 起動する")
    run.x.click(intro, CMD_CONT[0] + 40, CMD_CONT[1] + 14)
    run.x.wait_gone(intro)
    main = run.x.wait_for_window(MAIN_TITLE)
    expect(run.settings("log0") == "DONE.", f"log0 is {run.settings('log0')!r} after unticking")
    check_geometry(main, 600, 464, centred=False)
    run.x.move_away()
    image = wait_pixels(run, main, toolbar_pixels(hot=-1), "the main window's toolbar")
    bad = check_main_frame(image)
    expect(not bad, "; ".join(bad))

    step("write the first entry: Japanese and ASCII title and body")
    title1, body1 = "はじめての日記 First", "今日は公園を散歩した。\nSunny, 20 degrees."
    first = write_entry(run, main, title1, body1)
    hover_empty_row(run, main)
    wait_pixels(run, main, card_pixels(0, hot=False) + no_card_pixels(1),
                "the new entry's card at the top of the list")

    step("point at the card and press it: caption and body show")
    before = run.x.view(main)
    caption = (300, 82, 200, 17)
    expect(before.count(lambda p: p == (0, 0, 0), *caption) == 0,
           "the preview caption band holds more than Welcome before a card is pressed")
    preview = (240, 104, 320, 300)
    text_before = dark_rows(before, *preview)
    run.x.move(main, LIST_X + 150, LIST_Y + 70)
    wait_pixels(run, main, card_pixels(0, hot=True), "the card under the pointer to turn pink")
    run.x.click(main, LIST_X + 150, LIST_Y + 70)

    def selected():
        image = run.x.view(main)
        caption_ink = image.count(lambda p: p == (0, 0, 0), *caption)
        rows = dark_rows(image, *preview)
        if caption_ink > 20 and rows > text_before + 8:
            return image
        return False, f"caption ink {caption_ink}, preview text rows {rows} (before {text_before})"

    wait_until("the preview caption and body of the pressed card", selected, 5)
    with open(os.path.join(run.diary, first), "rb") as f:
        lines = diary_files.read_lines(f.read())
    expect(lines[1:] == [diary_files.cp932(s) for s in body1.split("\n")],
           "the body lines in the file are not the typed ones")

    step("削除する, answer Yes with the Y key")
    press_toolbar(run, main, 1)
    # Boxes without a caption of their own bear the application title.
    dismiss_box(run, [main], "the delete confirmation", key="y", title=MAIN_TITLE)
    dismiss_box(run, [main], "the deleted message", title=MAIN_TITLE)
    expect(first not in diary_files.entry_names(run.diary), f"{first} still exists after Yes")
    run.x.move_away()
    wait_pixels(run, main, no_card_pixels(0), "the list to be empty again")

    step("write two entries, the second with the default body")
    second = write_entry(run, main, "二日目 Day 2", None)
    third = write_entry(run, main, "三日目 Day 3", "雨が降った。\nRead a book at home.")
    expect(second < third, "entries saved in the same second")
    hover_empty_row(run, main)
    wait_pixels(run, main, card_pixels(0, False) + card_pixels(1, False) + no_card_pixels(2),
                "two cards, newest first")

    step("HTML化 with the default path")
    press_toolbar(run, main, 2)
    dialog = run.x.wait_for_window(EXPORT_TITLE)
    check_geometry(dialog, 402, 307, centred=True)
    wait_pixels(run, dialog, [exact(5, 5, WHITE, "dialog background"),
                              exact(200, 262, WHITE, "dialog background"),
                              exact(398, 303, WHITE, "dialog background")],
                "the export dialog")
    page = os.path.join(run.diary, "mydiary.html")
    expect(not os.path.exists(page), "mydiary.html exists before the export")
    run.x.key(dialog, "Return")
    box = run.x.wait_for_new_window([main, dialog], "the export message")
    expect(box.name == MAIN_TITLE, f"the export message has the caption {box.name!r}")
    expect(os.path.isfile(page), "the export message shows but mydiary.html is missing")
    expect(run.x.window(dialog.wid) is not None, "the dialog closed before the message")
    run.x.key(box, "Return")
    run.x.wait_gone(box)
    run.x.wait_gone(dialog)
    problems = diary_files.check_html_page(page, run.diary, [second, third], "日記帳")
    expect(not problems, "; ".join(problems))

    step("close the main window: the program ends")
    run.x.close_window(main)
    code = program.wait_exit(10)
    expect(code == 0, f"the program ended with {code}")

    step("start again: the main window comes directly")
    program = run.start(binary)

    def main_directly():
        if run.x.named(INTRO_TITLE):
            fail("the introduction shows again after it was turned off")
        mains = run.x.named(MAIN_TITLE)
        return (len(mains) == 1 and mains[0]) or (False, f"main windows: {mains}")

    main = wait_until("the main window at the second start", main_directly, 20)
    hover_empty_row(run, main)
    wait_pixels(run, main, toolbar_pixels(-1) + card_pixels(0, False) + card_pixels(1, False)
                + no_card_pixels(2), "the two entries at the second start")
    run.x.close_window(main)
    code = program.wait_exit(10)
    expect(code == 0, f"the program ended with {code}")
    expect(run.settings("log0") == "DONE.", "log0 changed")
    step("road done")


# --- screenshots -------------------------------------------------------------

SHOT_ENTRIES = [
    ("はじめての日記", "今日から日記を始めます。\n毎日少しずつ書いていこう。"),
    ("公園を散歩 Walk", "朝、近くの公園を散歩した。\nThe cherry trees are in bloom."),
    ("雨の日", "一日中、雨が降っていた。\n家で本を読んだ。"),
]


def cmd_screenshots(args):
    work, home, prefix, binary = paths(args)
    expect(os.access(binary, os.X_OK), f"no installed program at {binary}: run install first")
    out = os.path.abspath(args.out or os.path.join(work, "screenshots"))
    os.makedirs(out, exist_ok=True)
    folder = os.path.join(work, "shots")
    run = Run(folder)
    # A copy of the installed program in a folder of its own: a diary of its
    # own. The export dialog shows its path, so the README's pictures are
    # taken with --diary ~/Penlark-like folder.
    run.diary = os.path.abspath(args.diary or os.path.join(folder, "Penlark"))
    expect(not os.path.exists(run.diary), f"{run.diary} exists already")
    created = run.diary
    while not os.path.exists(os.path.dirname(created)):
        created = os.path.dirname(created)
    os.makedirs(run.diary)
    shot_binary = os.path.join(run.diary, "penlark")
    shutil.copy2(binary, shot_binary)
    failed = True
    try:
        run.start(shot_binary)
        intro = pass_intro(run, shot=os.path.join(out, "intro.png"))
        run.x.click(intro, CMD_CONT[0] + 40, CMD_CONT[1] + 14)
        main = run.x.wait_for_window(MAIN_TITLE)
        for n, (title, body) in enumerate(SHOT_ENTRIES):
            last = n == len(SHOT_ENTRIES) - 1
            write_entry(run, main, title, body,
                        shot=os.path.join(out, "entry_window.png") if last else None)
        # Show the newest entry in the preview, with no card under the pointer.
        run.x.click(main, LIST_X + 150, LIST_Y + 70)
        hover_empty_row(run, main)
        # A move over the window's own surface, off the buttons, unlights
        # the toolbar.
        run.x.move(main, 255, 40)
        run.x.move_away()
        wait_pixels(run, main, toolbar_pixels(-1) + card_pixels(0, False) + card_pixels(2, False),
                    "three cards, none hot")
        run.x.view(main).save_png(os.path.join(out, "main_window.png"))
        press_toolbar(run, main, 2)
        dialog = run.x.wait_for_window(EXPORT_TITLE)
        run.x.move_away()
        wait_pixels(run, dialog, [exact(5, 5, WHITE, "dialog background")], "the export dialog")
        run.x.view(dialog).save_png(os.path.join(out, "export_dialog.png"))
        run.x.close_window(dialog)
        run.x.wait_gone(dialog)
        run.x.close_window(main)
        run.programs[-1].wait_exit(10)
        failed = False
    finally:
        run.close(failed)
        if args.diary:
            shutil.rmtree(created)
    for name in ("intro", "main_window", "entry_window", "export_dialog"):
        print("wrote", os.path.join(out, name + ".png"))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=["install", "installed-tree", "input-methods",
                                            "road", "screenshots"])
    parser.add_argument("--source", default=os.path.join(os.path.dirname(__file__), "..", ".."),
                        help="the source tree (default: this file's tree)")
    parser.add_argument("--work", required=True, help="folder for the install and the runs")
    parser.add_argument("--out", help="screenshots: folder for the PNG files")
    parser.add_argument("--diary", help="screenshots: diary folder to create and run in "
                                        "(removed afterwards; default: under --work)")
    args = parser.parse_args()
    # ctest ends a test that runs too long with SIGTERM: tidy up all the same.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    command = {"install": cmd_install, "installed-tree": cmd_installed_tree,
               "input-methods": cmd_input_methods, "road": cmd_road,
               "screenshots": cmd_screenshots}[args.command]
    try:
        command(args)
    except (AssertionError, TimeoutFailure) as e:
        print(f"FAILED: {e}", file=sys.stderr)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
