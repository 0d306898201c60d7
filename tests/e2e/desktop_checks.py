"""The program on a desktop like today's: a window manager (openbox), a
colour scheme through qt6ct (a dark one by default) and a screen scale
(QT_SCALE_FACTOR, 2 by default). Driven by the keyboard alone, from the
welcome screen to a saved entry, its preview, a delete declined, two
cancelled entries and an export; every window's text is checked for ink
against its ground, and each window is saved as a picture."""

import os
import shutil

import diary_files
from ppm_image import mismatches
from program_run import Run, copy_program, exact, expect, paths, step, wait_pixels
from window_checks import (ENTRY_TITLE, EXPORT_TITLE, INTRO_TITLE, MAIN_TITLE, SAVE_BOX_TITLE,
                           STRIPE_A)
from x11_session import wait_until

QT6CT_DARK = """[Appearance]
color_scheme_path=/usr/share/qt6ct/colors/darker.conf
custom_palette=true
style=Fusion
"""

TITLE = "キーボードだけで書いた日記"
BODY = "マウスを使わずに保存した。\nTab, Ctrl+S, Return."


def dark(p):
    return max(p) < 100


def ink(image, rect, scale, predicate=dark):
    """Pixels of the logical rectangle (x, y, w, h) for which predicate holds."""
    x, y, w, h = (round(v * scale) for v in rect)
    return image.count(predicate, x, y, w, h)


def wait_for_new_named(run, known, title, what, timeout=15):
    """The one new mapped window named title (a window manager maps windows
    of its own beside each client, so windows are told apart by name too)."""
    known_ids = {w.wid for w in known}

    def probe():
        fresh = [w for w in run.x.named(title) if w.wid not in known_ids]
        return (len(fresh) == 1 and fresh[0]) or (False, f"new windows named {title!r}: {fresh}")

    return wait_until(what, probe, timeout)


def keys(run, window, *names):
    run.x.activate(window)
    run.x.run("xdotool", "key", "--delay", "80", *names)


class Shots:
    """Pictures of the windows: into the run's folder, and with --out into
    that folder too, named for the palette and the scale."""

    def __init__(self, folder, out, palette, scale):
        self.folders = [folder] + ([out] if out else [])
        for f in self.folders:
            os.makedirs(f, exist_ok=True)
        self.suffix = ("_dark" if palette == "dark" else "") + (
            f"_{scale:g}x" if scale != 1 else "")

    def save(self, image, name):
        for f in self.folders:
            path = os.path.join(f, name + self.suffix + ".png")
            image.save_png(path)
            print("wrote", path)


def check_fixed_size(run, window, what):
    actions = run.x.allowed_actions(window)
    offered = actions & {"MAXIMIZE_HORZ", "MAXIMIZE_VERT", "RESIZE"}
    expect(not offered, f"the window manager offers {sorted(offered)} for {what}")


def cmd_desktop(args):
    work, home, prefix, binary = paths(args)
    expect(os.access(binary, os.X_OK), f"no installed program at {binary}: run install first")
    scale = float(args.scale)
    palette = args.palette
    folder = os.path.join(work, "desktop")
    # As for the screenshots: the export dialog shows the diary's path, so
    # the README's pictures are taken with a --diary like ~/Penlark.
    diary = os.path.abspath(args.diary or os.path.join(folder, "Penlark"))
    expect(not args.diary or not os.path.exists(diary), f"{diary} exists already")
    run = Run(folder, diary=diary)
    created = diary
    while not os.path.exists(os.path.dirname(created)):
        created = os.path.dirname(created)
    shots = Shots(os.path.join(folder, "pictures"), args.out, palette, scale)
    failed = True
    try:
        os.makedirs(run.diary)
        program_path = copy_program(binary, run.diary)
        run.x.start_window_manager(os.path.join(folder, "openbox-config"))
        env = {"QT_SCALE_FACTOR": f"{scale:g}"}
        if palette == "dark":
            os.makedirs(os.path.join(run.config, "qt6ct"))
            with open(os.path.join(run.config, "qt6ct", "qt6ct.conf"), "w") as f:
                f.write(QT6CT_DARK)
            env["QT_QPA_PLATFORMTHEME"] = "qt6ct"
        program = run.start(program_path, env)
        desktop(run, program, scale, palette, shots)
        failed = False
    finally:
        run.close(failed)
        if args.diary:
            shutil.rmtree(created)


def desktop(run, program, scale, palette, shots):
    def d(v):
        return round(v * scale)

    step(f"welcome screen ({palette} palette, scale {scale:g}, openbox)")
    intro = run.x.wait_for_window(INTRO_TITLE)
    expect((intro.width, intro.height) == (d(312), d(213)),
           f"the welcome screen is {intro.width}x{intro.height}")
    check_fixed_size(run, intro, "the welcome screen")

    def animated():
        image = run.x.view(intro)
        label = ink(image, (92, 160, 149, 17), scale)
        done = label > d(60) and not mismatches(image, [exact(d(5), d(120), STRIPE_A, "stripe")])
        return image if done else (False, f"{label} dark pixels in the check box's label")

    # The check box's label in black on its white ground.
    image = wait_until("the welcome screen's controls", animated, 20)
    shots.save(image, "intro")
    keys(run, intro, "Return")
    run.x.wait_gone(intro)

    step("main window: maximisable, the note in black")
    main = run.x.wait_for_window(MAIN_TITLE)
    expect((main.width, main.height) == (d(600), d(464)),
           f"the main window is {main.width}x{main.height}")
    actions = run.x.allowed_actions(main)
    expect({"MAXIMIZE_HORZ", "MAXIMIZE_VERT"} <= actions,
           f"the main window cannot be maximised: {sorted(actions)}")
    image = run.x.view(main)
    note = ink(image, (284, 24, 297, 37), scale)
    expect(note > d(300), f"the 使い方 note shows {note} dark pixels")

    step("Ctrl+N, type, Tab, type, Ctrl+S: an entry saved without the mouse")
    keys(run, main, "ctrl+n")
    entry = run.x.wait_for_window(ENTRY_TITLE)
    expect((entry.width, entry.height) == (d(548), d(435)),
           f"the new entry window is {entry.width}x{entry.height}")
    keys(run, entry, "ctrl+a")
    run.x.type_text(TITLE)
    keys(run, entry, "Tab", "ctrl+a")
    run.x.type_text(BODY)
    image = run.x.view(entry)
    typed = ink(image, (103, 56, 380, 14), scale) + ink(image, (40, 140, 460, 200), scale)
    expect(typed > d(200), f"the typed texts show {typed} dark pixels on their white")
    shots.save(image, "entry_window")
    before = set(diary_files.entry_names(run.diary))
    keys(run, entry, "ctrl+s")
    run.x.wait_gone(entry)
    box = wait_for_new_named(run, [main], SAVE_BOX_TITLE, "the save message")
    keys(run, box, "Return")
    run.x.wait_gone(box)
    added = sorted(set(diary_files.entry_names(run.diary)) - before)
    expect(len(added) == 1, f"expected one new entry file, got {added}")
    with open(os.path.join(run.diary, added[0]), "rb") as f:
        expect(f.read() == diary_files.entry_bytes(TITLE, BODY), "the saved entry differs")

    step("Down: the entry in the preview, in black on grey")
    keys(run, main, "Down")

    def previewed():
        image = run.x.view(main)
        text = ink(image, (240, 106, 300, 60), scale)
        caption = ink(image, (300, 82, 200, 17), scale, lambda p: p == (0, 0, 0))
        ok = text > d(150) and caption > d(40)
        return image if ok else (False, f"preview text {text}, caption ink {caption}")

    shots.save(wait_until("the preview of the selected entry", previewed, 10), "main_window")

    step("Delete, N: nothing deleted")
    keys(run, main, "Delete")
    box = wait_for_new_named(run, [main], MAIN_TITLE, "the delete question")
    keys(run, box, "n")
    run.x.wait_gone(box)
    expect(added[0] in diary_files.entry_names(run.diary), "the entry was deleted after N")

    step("Ctrl+N, Escape: closed without a question; changed, Escape, Y: discarded")
    keys(run, main, "ctrl+n")
    entry = run.x.wait_for_window(ENTRY_TITLE)
    keys(run, entry, "Escape")
    run.x.wait_gone(entry)
    expect(not [w for w in run.x.named(MAIN_TITLE) if w.wid != main.wid],
           "Escape on untouched texts asked a question")
    keys(run, main, "ctrl+n")
    entry = run.x.wait_for_window(ENTRY_TITLE)
    keys(run, entry, "End", "x", "Escape")
    box = wait_for_new_named(run, [main], MAIN_TITLE, "the question before discarding")
    keys(run, box, "y")
    run.x.wait_gone(box)
    run.x.wait_gone(entry)
    expect(diary_files.entry_names(run.diary) == sorted(before | set(added)),
           "a cancelled entry was written")

    step("Ctrl+E: the export dialog, fixed in size, labels in black; Return exports")
    keys(run, main, "ctrl+e")
    dialog = run.x.wait_for_window(EXPORT_TITLE)
    expect((dialog.width, dialog.height) == (d(402), d(307)),
           f"the export dialog is {dialog.width}x{dialog.height}")
    check_fixed_size(run, dialog, "the export dialog")
    image = wait_pixels(run, dialog, [exact(d(5), d(5), (255, 255, 255), "dialog ground")],
                        "the export dialog")
    labels = ink(image, (12, 12, 62, 45), scale) + ink(image, (24, 84, 357, 53), scale)
    expect(labels > d(400), f"the dialog's labels show {labels} dark pixels on white")
    # The text boxes follow the desktop's palette.
    box_ground = image.pixel(d(300), d(10))
    expect(dark(box_ground) == (palette == "dark"),
           f"the path box's ground RGB{box_ground} does not follow the {palette} palette")
    shots.save(image, "export_dialog")
    keys(run, dialog, "Return")
    box = wait_for_new_named(run, [main], MAIN_TITLE, "the export message")
    keys(run, box, "Return")
    run.x.wait_gone(box)
    run.x.wait_gone(dialog)
    page = os.path.join(run.diary, "mydiary.html")
    problems = diary_files.check_html_page(page, run.diary, diary_files.entry_names(run.diary),
                                           "日記帳")
    expect(not problems, "; ".join(problems))

    step("Ctrl+F, type: the search field in black on white, one match; Escape")
    keys(run, main, "ctrl+f")
    run.x.type_text("Ctrl")

    def searched():
        image = run.x.view(main)
        typed = ink(image, (78, 437, 110, 14), scale)
        ground = image.pixel(d(180), d(440))
        ok = typed > d(20) and ground == (255, 255, 255)
        return image if ok else (False, f"the search field shows {typed} dark pixels, "
                                        f"its ground is RGB{ground}")

    shots.save(wait_until("the search field", searched, 10), "search")
    keys(run, main, "Escape")

    step("close the main window")
    run.x.close_window(main)
    expect(program.wait_exit(10) == 0, "the program did not end with 0")
