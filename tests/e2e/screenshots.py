"""The README's pictures of the four windows, taken from the installed program."""

import os
import shutil

from ppm_image import WHITE
from program_run import Run, copy_program, exact, expect, paths, wait_pixels
from edit_search import open_edit, search
from window_checks import (CANCEL_FACE, CMD_CONT, EXPORT_TITLE, LIST_X, LIST_Y, MAIN_TITLE,
                           card_pixels, hover_empty_row, no_card_pixels, pass_intro,
                           press_toolbar, toolbar_pixels, write_entry)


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
    # A copy of the installed program in a folder of its own: a diary of its
    # own. The export dialog shows that folder's path, so the README's
    # pictures are taken with a --diary like ~/Penlark.
    folder = os.path.join(work, "shots")
    diary = os.path.abspath(args.diary or os.path.join(folder, "Penlark"))
    expect(not args.diary or not os.path.exists(diary), f"{diary} exists already")
    run = Run(folder, diary=diary)  # clears the work folder, default diary included
    created = diary
    while not os.path.exists(os.path.dirname(created)):
        created = os.path.dirname(created)
    os.makedirs(diary)
    shot_binary = copy_program(binary, diary)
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
        # Editing the middle entry, nothing changed yet.
        edit = open_edit(run, main, 1)
        run.x.move_away()
        run.x.view(edit).save_png(os.path.join(out, "edit_window.png"))
        x, y = CANCEL_FACE
        run.x.click(edit, x + 31, y + 20)
        run.x.wait_gone(edit)
        # A search that two entries match.
        search(run, main, "日")
        # The newest match in the preview.
        run.x.click(main, LIST_X + 150, LIST_Y + 70)
        hover_empty_row(run, main)
        run.x.move(main, 255, 40)
        run.x.move_away()
        wait_pixels(run, main, toolbar_pixels(-1) + card_pixels(0, False) + card_pixels(1, False)
                    + no_card_pixels(2), "two matching cards")
        run.x.view(main).save_png(os.path.join(out, "search.png"))
        run.x.key(main, "Escape")
        run.x.close_window(main)
        run.programs[-1].wait_exit(10)
        failed = False
    finally:
        run.close(failed)
        if args.diary:
            shutil.rmtree(created)
    for name in ("intro", "main_window", "entry_window", "export_dialog", "edit_window", "search"):
        print("wrote", os.path.join(out, name + ".png"))
