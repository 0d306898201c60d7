"""Editing an entry, searching the diary and undoing a delete, driven through
the installed program with real X input."""

import os

import diary_files
from program_run import Run, check_geometry, copy_program, expect, paths, step, wait_pixels
from window_checks import (CANCEL_FACE, CARD_HEIGHT, ENTRY_FRAME, LIST_X, LIST_Y, MAIN_TITLE,
                           SAVE_BOX_TITLE, WRITE_FACE, card_pixels, dismiss_box, face_pixels,
                           hover_empty_row, no_card_pixels, press_toolbar)
from x11_session import wait_until

EDIT_TITLE = "ページの編集"

# Oldest first; the list shows them newest first.
ENTRIES = [
    ("20030514080000.drf", "朝の散歩", "公園を散歩した。\n晴れ"),
    ("20030515090000.drf", "仕事", "会議が三つ。"),
    ("20030516100000.drf", "雨", "一日中、雨。"),
]


def prepare(folder, binary, entries=None):
    """A diary of its own with the entries (ENTRIES unless given), the
    program beside them."""
    diary = os.path.join(folder, "Penlark")
    os.makedirs(diary)
    shot_binary = copy_program(binary, diary)
    for name, title, body in ENTRIES if entries is None else entries:
        with open(os.path.join(diary, name), "wb") as f:
            f.write(diary_files.entry_bytes(title, body))
    return diary, shot_binary


def skip_intro(run):
    os.makedirs(os.path.join(run.config, "penlark"), exist_ok=True)
    with open(os.path.join(run.config, "penlark", "at.ini"), "w", encoding="utf-8") as f:
        f.write("[sv]\nlog0=DONE.\n")


def all_cards(run, main, what):
    hover_empty_row(run, main)
    return wait_pixels(run, main, card_pixels(0, False) + card_pixels(1, False)
                       + card_pixels(2, False), what)


def cmd_edit_search(args):
    work, home, prefix, binary = paths(args)
    expect(os.access(binary, os.X_OK), f"no installed program at {binary}: run install first")
    folder = os.path.join(work, "edit_search")
    run = Run(folder)
    run.diary, program_path = prepare(folder, binary)
    skip_intro(run)
    failed = True
    try:
        edit_search(run, program_path, shots=None)
        failed = False
    finally:
        run.close(failed)


def open_edit(run, main, row):
    """Double-clicks the card in row `row`; gives the edit window."""
    run.x.move(main, LIST_X + 150, LIST_Y + CARD_HEIGHT * row + 50)
    run.x.run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
    edit = run.x.wait_for_window(EDIT_TITLE)
    check_geometry(edit, 548, 435, centred=True)
    wait_pixels(run, edit, ENTRY_FRAME + face_pixels(WRITE_FACE, False, "書く")
                + face_pixels(CANCEL_FACE, False, "やめる"), "the edit window's frame and buttons")
    return edit


def focus_main(run, main):
    """Gives the main window the keyboard, as a click does: with no window
    manager nothing hands it back when a window it opened has closed. The
    click lands on the window's own surface, off the toolbar's buttons."""
    run.x.click(main, 255, 40)


def search(run, main, text):
    focus_main(run, main)
    run.x.key(main, "ctrl+f")
    run.x.type_text(text)


def edit_search(run, binary, shots):
    step("start with three entries and the welcome screen turned off")
    program = run.start(binary)
    main = run.x.wait_for_window(MAIN_TITLE)
    all_cards(run, main, "the three entries")
    trash = os.path.join(run.folder, "data", "Trash")

    step("double-click the middle card: the entry opens for editing, prefilled")
    edit = open_edit(run, main, 1)
    run.x.click(edit, 103 + 190, 56 + 7)
    run.x.run("xdotool", "key", "ctrl+a")
    run.x.type_text("仕事の日")
    x, y = WRITE_FACE
    run.x.move(edit, x + 31, y + 20)
    image = wait_pixels(run, edit, face_pixels(WRITE_FACE, True, "書く (hot)"), "書く to light up")
    if shots:
        image.save_png(os.path.join(shots, "edit_window.png"))
    run.x.click(edit, x + 31, y + 20)
    run.x.wait_gone(edit)
    dismiss_box(run, [main], "the edit's saved message", title=SAVE_BOX_TITLE)
    path = os.path.join(run.diary, "20030515090000.drf")
    with open(path, "rb") as f:
        saved = f.read()
    expect(saved == diary_files.entry_bytes("仕事の日", "会議が三つ。"),
           f"the edited file holds {saved!r}")
    expect(diary_files.entry_names(run.diary) == [n for n, _, _ in ENTRIES],
           "the edit changed the diary's file names")

    step("Ctrl+F and a text: only the matching entry shows")
    search(run, main, "散歩")
    hover_empty_row(run, main)
    image = wait_pixels(run, main, card_pixels(0, False) + no_card_pixels(1),
                        "one card for the one match")
    if shots:
        image.save_png(os.path.join(shots, "search.png"))
    step("Escape: the whole diary again")
    run.x.key(main, "Escape")
    all_cards(run, main, "the three entries after the search")

    step("delete the newest entry: it goes to the trash; Ctrl+Z puts it back")
    run.x.click(main, LIST_X + 150, LIST_Y + 40)
    press_toolbar(run, main, 1)
    dismiss_box(run, [main], "the delete confirmation", key="y", title=MAIN_TITLE)
    dismiss_box(run, [main], "the deleted message", title=MAIN_TITLE)
    newest = ENTRIES[-1][0]
    expect(newest not in diary_files.entry_names(run.diary), f"{newest} still in the diary")
    expect(os.path.isfile(os.path.join(trash, "files", newest)), f"{newest} is not in the trash")
    expect(os.path.isfile(os.path.join(trash, "info", newest + ".trashinfo")),
           "the trash holds no information on the deleted entry")
    focus_main(run, main)
    run.x.key(main, "ctrl+z")
    wait_until("the entry back in the diary",
               lambda: newest in diary_files.entry_names(run.diary), 5)
    with open(os.path.join(run.diary, newest), "rb") as f:
        expect(f.read() == diary_files.entry_bytes(*ENTRIES[-1][1:]), "the entry came back changed")
    expect(not os.listdir(os.path.join(trash, "files")), "the trash still holds the entry")
    all_cards(run, main, "the three entries after the undo")

    step("the right button opens the card menu")
    run.x.click(main, LIST_X + 150, LIST_Y + 2 * CARD_HEIGHT + 40, button=3)
    menu = run.x.wait_for_new_window([main], "the card menu")
    run.x.run("xdotool", "key", "Escape")
    run.x.wait_gone(menu)

    step("close: the program ends")
    run.x.close_window(main)
    code = program.wait_exit(10)
    expect(code == 0, f"the program ended with {code}")
