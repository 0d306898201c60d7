"""The calendar, この日 and an entry for another day, driven through the
installed program with real X input."""

import datetime
import os

import diary_files
from edit_search import EDIT_TITLE, focus_main
from program_run import Run, check_geometry, exact, expect, near, paths, step, wait_pixels
from window_checks import (ENTRY_TITLE, LIST_X, LIST_Y, MAIN_TITLE, SAVE_BOX_TITLE, WRITE_FACE,
                           dismiss_box, face_pixels, start_on_entries)
from x11_session import TimeoutFailure, wait_until

CALENDAR_TITLE = "カレンダー"
THIS_DAY_TITLE = "この日"
WHEN_TITLE = "日付と時刻"

# The month grid: its left, the heads' and the cells' tops, a cell's size.
GRID_LEFT, HEAD_TOP, GRID_TOP = 36, 90, 108
CELL_W, CELL_H = 44, 34
SHADES = [(255, 255, 255), (232, 232, 250), (208, 208, 246), (184, 184, 238), (156, 156, 226)]
TODAY_MARK = (88, 88, 174)
RED, BLUE = (204, 0, 0), (0, 0, 204)

# Oldest first. 2003/05/14 holds two entries, 2003/05/20 one long one.
ENTRIES = [
    ("20020514090000.drf", "一年前の今日", "去年の日記。"),
    ("20030502080000.drf", "五月二日", "短い。"),
    ("20030514080000.drf", "朝の散歩", "公園を散歩した。"),
    ("20030514213000.drf", "夜", "月がきれいだった。"),
    ("20030520120000.drf", "長い日記", "あ" * 5000),
    ("20030601090000.drf", "六月", "梅雨入り。"),
]


def cell(year, month, day):
    """The top-left corner of a day's cell in the calendar window."""
    first = (datetime.date(year, month, 1).weekday() + 1) % 7  # 0 for Sunday
    index = first + day - 1
    return GRID_LEFT + index % 7 * CELL_W, GRID_TOP + index // 7 * CELL_H


def ground(year, month, day, shade, what):
    x, y = cell(year, month, day)
    return exact(x + 22, y + 26, SHADES[shade], what)


def head_has(image, column, rgb):
    left = GRID_LEFT + column * CELL_W
    return any(image.pixel(x, y) == rgb
               for y in range(HEAD_TOP, GRID_TOP) for x in range(left, left + CELL_W))


def check_heads(image):
    expect(head_has(image, 0, RED) and not head_has(image, 0, BLUE), "日 is not red")
    expect(head_has(image, 6, BLUE) and not head_has(image, 6, RED), "土 is not blue")
    for column in range(1, 6):
        expect(not head_has(image, column, RED) and not head_has(image, column, BLUE),
               f"the head of column {column} is coloured")


def cmd_calendar(args):
    work, home, prefix, binary = paths(args)
    expect(os.access(binary, os.X_OK), f"no installed program at {binary}: run install first")
    folder = os.path.join(work, "calendar")
    run = Run(folder)
    run.diary = os.path.join(folder, "Penlark")
    failed = True
    try:
        calendar_road(run, binary)
        failed = False
    finally:
        run.close(failed)


def open_by_key(run, main, keys, title):
    """Gives the main window the keyboard and presses keys until the window
    of that title shows: with no window manager, the keyboard may still be
    on its way back from a window just closed."""
    for attempt in range(3):
        focus_main(run, main)
        run.x.key(main, keys)
        try:
            return run.x.wait_for_window(title, timeout=5 if attempt < 2 else 20)
        except TimeoutFailure:
            if attempt == 2:
                raise
    return None


def open_calendar(run, main):
    calendar = open_by_key(run, main, "ctrl+d", CALENDAR_TITLE)
    check_geometry(calendar, 560, 410, centred=True)
    return calendar


def calendar_road(run, binary):
    step("start on six entries; select the 2003/05/20 card, Ctrl+D: the calendar of May 2003")
    program, main, names = start_on_entries(run, binary, ENTRIES)
    # Newest first: 2003/06/01 in row 0, 2003/05/20 in row 1.
    run.x.click(main, LIST_X + 150, LIST_Y + 80 + 40)
    calendar = open_calendar(run, main)
    image = wait_pixels(run, calendar, [
        near(50, 0, (126, 165, 203), "frame: title band, top row"),
        exact(25, 30, (255, 255, 255), "frame: page"),
        ground(2003, 5, 1, 0, "5/1 unwritten"),
        ground(2003, 5, 2, 1, "5/2 a few lines"),
        ground(2003, 5, 14, 1, "5/14 two short entries"),
        ground(2003, 5, 20, 4, "5/20 a long entry"),
        ground(2003, 5, 31, 0, "5/31 unwritten"),
    ], "May 2003 with its written days shaded")
    check_heads(image)
    x, y = cell(2003, 5, 20)
    expect(image.pixel(x, y + 10) == (0, 0, 0), "the cursor is not on 2003/05/20")

    step("PageDown: June, 6/1 shaded; PageUp and a press on 5/14: its newest entry is selected")
    run.x.key(calendar, "Next")
    wait_pixels(run, calendar, [ground(2003, 6, 1, 1, "6/1 written"),
                                ground(2003, 6, 20, 0, "6/20 unwritten")], "June 2003")
    run.x.key(calendar, "Prior")
    wait_pixels(run, calendar, [ground(2003, 5, 20, 4, "5/20 a long entry")], "May 2003 again")
    x, y = cell(2003, 5, 14)
    run.x.click(calendar, x + 22, y + 17)
    run.x.key(calendar, "Escape")
    run.x.wait_gone(calendar)

    step("Enter in the main window edits the chosen entry: 2003/05/14 21:30")
    focus_main(run, main)
    run.x.key(main, "Return")
    edit = run.x.wait_for_window(EDIT_TITLE)
    run.x.click(edit, 103 + 190, 56 + 7)
    run.x.run("xdotool", "key", "ctrl+a")
    run.x.type_text("選んだ日")
    x, y = WRITE_FACE
    run.x.click(edit, x + 31, y + 20)
    run.x.wait_gone(edit)
    dismiss_box(run, [main], "the edit's saved message", title=SAVE_BOX_TITLE)
    with open(os.path.join(run.diary, "20030514213000.drf"), "rb") as f:
        expect(f.read() == diary_files.entry_bytes("選んだ日", "月がきれいだった。"),
               "the calendar did not select 2003/05/14's newest entry")

    step("Ctrl+Y: この日 shows 5/14 in 2003 and 2002")
    this_day = open_by_key(run, main, "ctrl+y", THIS_DAY_TITLE)
    check_geometry(this_day, 440, 440, centred=True)
    # Rows of 18 pixels from y 88: 2003 heading, two entries, 2002 heading, one entry.
    wait_pixels(run, this_day, [exact(300, 88 + 5, (232, 232, 250), "the 2003 heading"),
                                exact(300, 88 + 18 + 5, (208, 208, 246), "the selected entry"),
                                exact(300, 88 + 54 + 5, (232, 232, 250), "the 2002 heading"),
                                exact(300, 88 + 90 + 5, (255, 255, 255), "nothing after 2002")],
                "この日 of 5/14")
    run.x.key(this_day, "Down", "Down", "Return")
    run.x.wait_gone(this_day)

    step("Ctrl+N, Ctrl+D: 2003/05/08 07:45; 書く names the entry from it")
    before = set(diary_files.entry_names(run.diary))
    entry = open_by_key(run, main, "ctrl+n", ENTRY_TITLE)
    run.x.key(entry, "ctrl+d")
    when = run.x.wait_for_window(WHEN_TITLE)
    check_geometry(when, 320, 200, centred=True)
    # The year comes selected, and a full field moves on to the next; Tab
    # selects the hour.
    run.x.move(when, 2, 2)
    run.x.type_text("20030508")
    run.x.run("xdotool", "key", "Tab")
    run.x.type_text("0745")
    run.x.key(when, "Return")
    run.x.wait_gone(when)
    x, y = WRITE_FACE
    run.x.move(entry, x + 31, y + 20)
    wait_pixels(run, entry, face_pixels(WRITE_FACE, True, "書く (hot)"), "書く to light up")
    pressed = datetime.datetime.now().replace(microsecond=0)
    run.x.click(entry, x + 31, y + 20)
    run.x.wait_gone(entry)
    box = run.x.wait_for_new_window([main], "the save message")
    expect(box.name == SAVE_BOX_TITLE, f"the save message is {box.name!r}")
    added = sorted(set(diary_files.entry_names(run.diary)) - before)
    expect(added == ["20030508074500.drf"], f"the entry for another day was saved as {added}")
    run.x.key(box, "Return")
    run.x.wait_gone(box)

    # The edit before left a lasttime of its own: the save's is written once
    # its message is closed, so the wait is for a value from this save on.
    def stored():
        value = run.settings("lasttime")
        if not value:
            return False, "no lasttime"
        saved = datetime.datetime.strptime(value, "%Y/%m/%d %H:%M:%S")
        if saved < pressed - datetime.timedelta(seconds=1):
            return False, f"lasttime {value} is still the one before the save"
        return saved

    saved = wait_until("lasttime", stored, 5)
    expect(saved <= datetime.datetime.now() + datetime.timedelta(seconds=1),
           f"lasttime {saved} is not the moment of the save")

    step("Ctrl+D: the calendar at the entry この日 selected, 2002/05/14; a year on, 5/8 shaded")
    calendar = open_calendar(run, main)
    x, y = cell(2002, 5, 14)
    wait_pixels(run, calendar, [exact(x, y + 10, (0, 0, 0), "the cursor on 2002/05/14"),
                                ground(2002, 5, 14, 1, "2002/05/14 written")], "May 2002")
    run.x.key(calendar, "shift+Next")
    wait_pixels(run, calendar, [ground(2003, 5, 8, 1, "5/8 written now")], "May 2003 with 5/8")
    run.x.key(calendar, "Home")
    today = datetime.date.today()
    x, y = cell(today.year, today.month, today.day)
    wait_pixels(run, calendar, [exact(x + 2, y + 17, TODAY_MARK, "today's frame")], "today")
    run.x.key(calendar, "Escape")
    run.x.wait_gone(calendar)

    step("close: the program ends")
    run.x.close_window(main)
    code = program.wait_exit(10)
    expect(code == 0, f"the program ended with {code}")
