"""An encrypted diary in the installed program's windows: the passphrase
window, the titles it unlocks, and Ctrl+L, which leaves the cards showing
dates only."""

import os
import subprocess

import diary_files
from edit_search import focus_main
from program_run import Run, check_geometry, copy_program, expect, paths, step
from window_checks import LIST_X, LIST_Y, CARD_HEIGHT, MAIN_TITLE
from x11_session import wait_until

PASSPHRASE_TITLE = "パスフレーズ"
PASSPHRASE = "川沿いの桜 2003 spring"
WRONG = "wrong horse"

ENTRIES = [
    ("20030513090000.drf", "古い日記", "一日目。"),
    ("20030514210700.drf", "散歩", "公園を歩いた。"),
]


def title_drawn(image, row):
    """Whether the title strip of the card in that row holds white text (the
    strip itself is a magenta or blue gradient, never white)."""
    y = LIST_Y + CARD_HEIGHT * row
    return any(image.pixel(x, yy) == (255, 255, 255)
               for yy in range(y + 8, y + 25) for x in range(LIST_X + 8, LIST_X + 190))


def card_drawn(image, row):
    y = LIST_Y + CARD_HEIGHT * row
    return image.pixel(LIST_X + 5, y + 6) != (255, 255, 255)


def wait_cards(run, main, titles, what, timeout=15):
    def probe():
        image = run.x.view(main)
        shown = [card_drawn(image, row) and title_drawn(image, row) == titles
                 for row in range(len(ENTRIES))]
        return image if all(shown) else (False, f"cards: {shown}")
    return wait_until(what, probe, timeout)


def cmd_lock_window(args):
    work, home, prefix, binary = paths(args)
    expect(os.access(binary, os.X_OK), f"no installed program at {binary}: run install first")
    folder = os.path.join(work, "lock-window")
    pictures = args.out or os.path.join(work, "lock-window-pictures")
    os.makedirs(pictures, exist_ok=True)
    run = Run(folder)
    run.diary = os.path.join(folder, "Penlark")
    failed = True
    try:
        lock_road(run, binary, pictures)
        failed = False
    finally:
        run.close(failed)
    # The same windows under a dark colour scheme at twice the size.
    dark = Run(os.path.join(work, "lock-window-dark"))
    failed = True
    try:
        dark_pictures(dark, run.diary, pictures)
        failed = False
    finally:
        dark.close(failed)


def lock_road(run, binary, pictures):
    step("an encrypted diary of two entries, made by penlark encrypt")
    os.makedirs(run.diary)
    program = copy_program(binary, run.diary)
    for name, title, body in ENTRIES:
        with open(os.path.join(run.diary, name), "wb") as f:
            f.write(diary_files.entry_bytes(title, body))
    secret = os.path.join(run.folder, "passphrase.txt")
    with open(secret, "w", encoding="utf-8") as f:
        f.write(PASSPHRASE + "\n")
    encrypted = subprocess.run([program, "encrypt", "--passphrase-file", secret],
                               capture_output=True, timeout=120,
                               env=dict(os.environ, XDG_CONFIG_HOME=run.config))
    expect(encrypted.returncode == 0, f"penlark encrypt failed: {encrypted.stderr!r}")
    names = sorted(os.listdir(run.diary))
    expect([n for n in names if n.endswith(".drf.gpg")] == [n + ".gpg" for n, _, _ in ENTRIES]
           and not [n for n in names if n.endswith(".drf")], f"not encrypted: {names}")
    os.makedirs(os.path.join(run.config, "penlark"))
    with open(os.path.join(run.config, "penlark", "at.ini"), "w", encoding="utf-8") as f:
        f.write("[sv]\nlog0=DONE.\n")

    step("start: the passphrase window asks before any title shows")
    run.start(program)
    main = run.x.wait_for_window(MAIN_TITLE, timeout=20)
    asking = run.x.wait_for_window(PASSPHRASE_TITLE, timeout=20)
    check_geometry(asking, 360, 200, centred=True)
    wait_cards(run, main, False, "two cards showing dates only behind the passphrase window")
    run.x.view(asking).save_png(os.path.join(pictures, "passphrase.png"))
    run.x.view(main).save_png(os.path.join(pictures, "locked.png"))

    step("a wrong passphrase: told so, asked again")
    run.x.click(asking, 103 + 100, 56 + 7)
    run.x.type_text(WRONG + "\n")
    wait_until("the window to say the passphrase is wrong", lambda: red_message(run, asking), 15)
    expect(asking.wid in [w.wid for w in run.x.windows()], "the window went after a wrong passphrase")

    step("the right passphrase: the window goes, the cards show their titles")
    run.x.click(asking, 103 + 100, 56 + 7)
    run.x.type_text(PASSPHRASE + "\n")
    run.x.wait_gone(asking, timeout=30)
    wait_cards(run, main, True, "two cards with their titles")
    run.x.view(main).save_png(os.path.join(pictures, "unlocked.png"))

    step("Ctrl+L: the cards show dates only")
    focus_main(run, main)
    run.x.key(main, "ctrl+l")
    wait_cards(run, main, False, "two cards showing dates only after Ctrl+L")

    step("Ctrl+U: the passphrase again, and the titles are back")
    focus_main(run, main)
    run.x.key(main, "ctrl+u")
    asking = run.x.wait_for_window(PASSPHRASE_TITLE, timeout=20)
    run.x.click(asking, 103 + 100, 56 + 7)
    run.x.type_text(PASSPHRASE + "\n")
    run.x.wait_gone(asking, timeout=30)
    wait_cards(run, main, True, "two cards with their titles again")


def red_message(run, window):
    image = run.x.view(window)
    red = 0
    for y in range(122, 154):
        for x in range(36, 324):
            r, g, b = image.pixel(x, y)
            red += r > 150 and g < 90 and b < 90
    return True if red > 20 else (False, f"{red} red pixels in the message")


QT6CT_DARK = """[Appearance]
color_scheme_path=/usr/share/qt6ct/colors/darker.conf
custom_palette=true
style=Fusion
"""


def dark_pictures(run, diary, pictures):
    step("dark palette, scale 2: the passphrase window over the locked list")
    os.makedirs(os.path.join(run.config, "qt6ct"))
    with open(os.path.join(run.config, "qt6ct", "qt6ct.conf"), "w") as f:
        f.write(QT6CT_DARK)
    os.makedirs(os.path.join(run.config, "penlark"))
    with open(os.path.join(run.config, "penlark", "at.ini"), "w", encoding="utf-8") as f:
        f.write("[sv]\nlog0=DONE.\n")
    run.start(os.path.join(diary, "penlark"),
              {"QT_SCALE_FACTOR": "2", "QT_QPA_PLATFORMTHEME": "qt6ct"})
    main = run.x.wait_for_window(MAIN_TITLE, timeout=20)
    asking = run.x.wait_for_window(PASSPHRASE_TITLE, timeout=20)
    check_geometry(asking, 720, 400, centred=True)
    run.x.view(asking).save_png(os.path.join(pictures, "passphrase_dark_x2.png"))
    run.x.click(asking, 2 * (103 + 100), 2 * (56 + 7))
    run.x.type_text(PASSPHRASE + "\n")
    run.x.wait_gone(asking, timeout=30)
    run.x.view(main).save_png(os.path.join(pictures, "unlocked_dark_x2.png"))
