"""The README's pictures of the four windows, taken from the installed program."""

import datetime
import os
import shutil
import subprocess

from ppm_image import WHITE
from program_run import Run, copy_program, exact, expect, paths, wait_pixels
from calendar_checks import CALENDAR_TITLE, THIS_DAY_TITLE
from edit_search import focus_main, open_edit, search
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
        calendar_shots(run, main, shot_binary, out)
        run.x.close_window(main)
        run.programs[-1].wait_exit(10)
        failed = False
    finally:
        run.close(failed)
        if args.diary:
            shutil.rmtree(created)
    for name in ("intro", "main_window", "entry_window", "export_dialog", "edit_window", "search",
                 "calendar", "this_day"):
        print("wrote", os.path.join(out, name + ".png"))


# Entries of earlier days, written with the command line: days of this month
# before today, and today's month and day in earlier years (one year left
# empty).
EARLIER_DAYS = [(-9, "読書", "図書館で本を三冊借りた。" * 90), (-6, "友人と", "久しぶりに会った。"),
                (-2, "買い物", "駅前の店へ行った。" * 200)]
EARLIER_YEARS = [(1, "去年の今日", "引っ越しの準備。"), (2, "二年前の今日", "初めての旅行。"),
                 (4, "四年前の今日", "日記を始めたころ。")]


def calendar_shots(run, main, binary, out):
    """The calendar of this month and この日 of today, after entries for
    earlier days and years have been written with `new --date`."""
    today = datetime.date.today()
    dated = []
    for days, title, body in EARLIER_DAYS:
        day = today + datetime.timedelta(days=days)
        if day.month == today.month:
            dated.append((day, "20:00", title, body))
    for years, title, body in EARLIER_YEARS:
        try:
            dated.append((today.replace(year=today.year - years), "21:30", title, body))
        except ValueError:  # 29 February
            pass
    # The program's own user: its settings, caches and runtime files.
    base = os.path.dirname(os.path.abspath(run.config))
    env = dict(os.environ, XDG_CONFIG_HOME=run.config, HOME=os.path.join(base, "home"),
               XDG_CACHE_HOME=os.path.join(base, "cache"), XDG_DATA_HOME=os.path.join(base, "data"),
               XDG_RUNTIME_DIR=os.path.join(base, "runtime"), LANG="C.UTF-8")
    for day, time, title, body in dated:
        subprocess.run([binary, "new", "--date", day.isoformat(), "--time", time, "--title",
                        title, "--", body], check=True, stdout=subprocess.DEVNULL, env=env)
    # The newest entry (written today) selected: both open on today.
    run.x.click(main, LIST_X + 150, LIST_Y + 40)
    focus_main(run, main)
    run.x.key(main, "ctrl+d")
    calendar = run.x.wait_for_window(CALENDAR_TITLE)
    run.x.move_away()
    wait_pixels(run, calendar, [exact(25, 30, WHITE, "the calendar's page")], "the calendar")
    run.x.view(calendar).save_png(os.path.join(out, "calendar.png"))
    run.x.key(calendar, "ctrl+y")
    this_day = run.x.wait_for_window(THIS_DAY_TITLE)
    run.x.move_away()
    wait_pixels(run, this_day, [exact(25, 30, WHITE, "この日's page")], "この日")
    run.x.view(this_day).save_png(os.path.join(out, "this_day.png"))
    run.x.key(this_day, "Escape")
    run.x.wait_gone(this_day)
    run.x.key(calendar, "Escape")
    run.x.wait_gone(calendar)
