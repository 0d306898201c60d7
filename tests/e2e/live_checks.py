"""The main window on a desktop, read from the screen: the search box keeps
every key from Ctrl+F on, whatever the list does beneath it; the list and the
preview follow the diary folder while the pointer is elsewhere; and a
Japanese word typed through Mozc narrows the list.

The cards are told apart by the dark pixels of their date line (日付：...):
they do not depend on whether the card is lit under the pointer (both
palettes have the same lightest channel there) or framed for the keyboard,
and every entry here has a day of its own. The picture of each entry's date
line is taken from the whole list at the start, scrolled with the wheel.
"""

import os
import re
import shutil
import time

import diary_files
import input_method
from edit_search import skip_intro
from ppm_image import WHITE
from program_run import Run, SkipTest, copy_program, expect, fail, paths, step
from window_checks import CARD_HEIGHT, LIST_X, LIST_Y, MAIN_TITLE
from x11_session import wait_until

# Oldest first: view index 8 (the bottom of the whole list) down to 0 (its
# top). Only the oldest holds "Sunny", so bringing the whole diary back with
# it selected scrolls the list to its foot.
ENTRIES = [
    ("20030510080000.drf", "Sunny day", "晴れ。公園を歩いた。"),
    ("20030511080000.drf", "Pearl river", "川沿いを歩いた。"),
    ("20030512080000.drf", "Pea soup", "豆のスープを作った。"),
    ("20030513080000.drf", "Lemon tea", "紅茶に檸檬を入れた。"),
    ("20030514080000.drf", "Lemur zoo", "動物園へ行った。"),
    ("20030515080000.drf", "Melon bread", "パン屋で買った。"),
    ("20030516080000.drf", "Melody of hope", "歌を聞いた。"),
    ("20030517080000.drf", "Pear tart", "梨のタルト。\n甘かった。"),
    ("20030518080000.drf", "Plum jam", "梅のジャムを煮た。"),
]

# A word per round, and the five-letter word after Escape. Each word's
# matches differ from those of the word without its last letter (checked
# below), so a lost key shows on the screen.
ROUND_WORDS = ["pear", "pea", "pearl"]
FIVE_LETTER_WORD = "melon"

# The files another program adds, renames and removes.
ADDED = ("20030601090000.drf", "新しい日記 New", "別のプログラムが書いた。")
RENAMED = "20030501090000.drf"  # older than all
REWRITTEN = ("Plum jam, eaten", "全部食べた。\n瓶を洗った。")

ROWS = 5  # rows of the list in view; the fifth is cut off at its date line
DATE_LINE = (10, 32, 182, 20)  # within a card: "日付：yyyy/mm/dd"
CAPTION_BAND = (236, 80, 352, 20)  # the preview panel's caption band
PREVIEW_TEXT = (240, 104, 330, 330)  # inside txtView, clear of its scroll bar
FIND_BAR = (5, 428, 223, 32)
LIVE_TIMEOUT = 5  # s: the watch takes well under one, a poll two


def dark(p):
    return max(p) < 128


def date_mask(image, row):
    """The dark pixels of the date line of the card in `row`, as bytes."""
    x, y, w, h = DATE_LINE
    top = LIST_Y + CARD_HEIGHT * row + y
    return bytes(dark(image.pixel(LIST_X + x + i, top + j)) for j in range(h) for i in range(w))


def card_in_row(image, row):
    """Whether a card is drawn in `row`: its strip (coloured in either
    palette) where the white of an empty row would be."""
    return image.pixel(LIST_X + 100, LIST_Y + CARD_HEIGHT * row + 6) != WHITE


def find_bar_shown(image):
    """Whether the FIND bar lies over the foot of the list (where the list
    is white for want of a card)."""
    return image.count(lambda p: p != WHITE, *FIND_BAR) > FIND_BAR[2] * FIND_BAR[3] // 2


def crop_bytes(image, rect):
    return image.crop(*rect).data


def ink(image, rect):
    x, y, w, h = rect
    return image.count(lambda p: max(p) < 100, x, y, w, h)


def matches(word, entries=ENTRIES):
    """View indices (newest first) of the entries whose title or body holds
    the word, compared as the program does for ASCII: case folded."""
    needle = word.casefold()
    found = [len(entries) - 1 - k for k, (_, title, body) in enumerate(entries)
             if needle in (title + "\n" + body).casefold()]
    return sorted(found)


def check_words():
    """The fixture shows a lost key only if each word's matches differ from
    those of its beginnings, and fit in the list's four whole rows."""
    for word in ROUND_WORDS + [FIVE_LETTER_WORD, "Sunny"]:
        found = matches(word)
        expect(1 <= len(found) <= 4, f"fixture: {word!r} matches {found}")
        if word != "Sunny":
            shorter = matches(word[:-1])
            expect(shorter != found, f"fixture: {word[:-1]!r} matches what {word!r} does")
    expect(matches("Sunny") == [len(ENTRIES) - 1], "fixture: Sunny is not the oldest entry alone")


def write_entry_file(path, title, body):
    with open(path, "wb") as f:
        f.write(diary_files.entry_bytes(title, body))


def prepare(folder, binary, entries=ENTRIES):
    diary = os.path.join(folder, "Penlark")
    os.makedirs(diary, exist_ok=True)
    program = copy_program(binary, diary)
    for name, title, body in entries:
        write_entry_file(os.path.join(diary, name), title, body)
    return diary, program


NEW = "new"  # the card of the entry another program adds


class ListReader:
    """The list's rows as seen on the screen, against the pictures of each
    entry's date line. Entries are named by their view index in the diary
    as it starts (0 the newest), or NEW."""

    def __init__(self, run, main, titles):
        self.run = run
        self.main = main
        self.titles = titles  # entry -> title, for the messages
        self.refs = {}        # entry -> date line mask

    def shot(self):
        return self.run.x.view(self.main)

    def describe(self, image, row):
        if not card_in_row(image, row):
            return "no card"
        if row >= ROWS - 1:
            return "a card"
        mask = date_mask(image, row)
        for entry, ref in self.refs.items():
            if mask == ref:
                return repr(self.titles[entry])
        return "an unknown card"

    def problems(self, image, rows, after=False):
        """rows: the entry expected in each row from the top (NEW before its
        picture is known: a card whose date line is none of the others');
        after: whether a card follows them (else the next row is empty)."""
        bad = []
        for r, entry in enumerate(rows):
            if entry == NEW and NEW not in self.refs:
                mask = date_mask(image, r)
                right = card_in_row(image, r) and any(mask) and mask not in self.refs.values()
            else:
                right = card_in_row(image, r) and date_mask(image, r) == self.refs[entry]
            if not right:
                bad.append(f"row {r} shows {self.describe(image, r)}, "
                           f"expected {self.titles[entry]!r}")
        if len(rows) < ROWS and card_in_row(image, len(rows)) != after:
            bad.append(f"row {len(rows)} shows {self.describe(image, len(rows))}, expected "
                       + ("a card" if after else "no card"))
        return bad

    def wait(self, rows, what, after=False, extra=None, timeout=10):
        """Waits until the list shows exactly rows (and what extra(image)
        asks, a list of problems), twice in a row a moment apart; gives the
        picture and the seconds until it first showed."""
        start = time.monotonic()

        def probe():
            image = self.shot()
            bad = self.problems(image, rows, after) + (extra(image) if extra else [])
            return image if not bad else (False, "; ".join(bad))

        wait_until(what, probe, timeout)
        elapsed = time.monotonic() - start
        time.sleep(0.3)
        again = probe()
        if isinstance(again, tuple):
            fail(f"{what} showed, then went: {again[1]}")
        return again, elapsed


def take_references(run, main, reader):
    """The date lines of all nine cards: the whole list's top, then its foot
    and the card above, scrolled with the wheel over the list."""
    image = reader.shot()
    expect(all(card_in_row(image, r) for r in range(ROWS)), "the list does not show five cards")
    for r in range(ROWS - 1):
        reader.refs[r] = date_mask(image, r)
    top = set(reader.refs.values())
    run.x.move(main, LIST_X + 100, LIST_Y + 120)
    # Three notches more than the scroll range: the list stops at its foot,
    # with the last row empty.
    run.x.run("xdotool", "click", "--repeat", "8", "--delay", "40", "5")

    def at_foot():
        image = reader.shot()
        return (not card_in_row(image, ROWS - 1) and date_mask(image, 0) not in top
                and image) or (False, "not scrolled to the foot yet")

    wait_until("the list scrolled to its foot", at_foot, 10)
    time.sleep(0.3)
    image = reader.shot()
    for r in range(ROWS - 1):
        reader.refs[5 + r] = date_mask(image, r)
    run.x.run("xdotool", "click", "4")

    def one_up():
        image = reader.shot()
        return (card_in_row(image, ROWS - 1) and date_mask(image, 1) == reader.refs[5]
                and image) or (False, "not one card up yet")

    image = wait_until("the list one card up from its foot", one_up, 10)
    reader.refs[4] = date_mask(image, 0)
    run.x.run("xdotool", "click", "--repeat", "8", "--delay", "40", "4")
    run.x.move_away()
    reader.wait([0, 1, 2, 3], "the top of the list again", after=True)
    masks = list(reader.refs.values())
    expect(len(set(masks)) == len(ENTRIES) and all(any(m) for m in masks),
           "the nine date lines are not nine different pictures")


def inotify_watches(pid):
    """The inodes that the process's inotify descriptors watch."""
    inodes = set()
    fd_dir = f"/proc/{pid}/fd"
    for fd in os.listdir(fd_dir):
        try:
            if os.readlink(os.path.join(fd_dir, fd)) != "anon_inode:inotify":
                continue
            with open(f"/proc/{pid}/fdinfo/{fd}") as f:
                for line in f:
                    found = re.search(r"\binotify wd:\S+ ino:([0-9a-f]+)", line)
                    if found:
                        inodes.add(int(found.group(1), 16))
        except OSError:
            continue
    return inodes


def keys(run, *names):
    run.x.run("xdotool", "key", "--delay", "60", *names)


def type_word(run, word):
    # As a hurried user types, not the harness's key-code-per-character way.
    run.x.run("xdotool", "type", "--delay", "20", word)


def caption_is(expected, what):
    def check(image):
        return [] if crop_bytes(image, CAPTION_BAND) == expected else [
            f"the preview caption is not {what}"]

    return check


def caption_not(unwanted, what):
    def check(image):
        return [] if crop_bytes(image, CAPTION_BAND) not in unwanted else [
            f"the preview caption is still {what}"]

    return check


# --- the search box keeps the keyboard; the folder live -----------------------

def cmd_live_folder(args):
    for tool in ("openbox", "xprop"):
        if shutil.which(tool) is None:
            raise SkipTest(f"{tool} is not installed, so there is no window manager to run under")
    check_words()
    work, home, prefix, binary = paths(args)
    expect(os.access(binary, os.X_OK), f"no installed program at {binary}: run install first")
    folder = os.path.join(work, "live_folder")
    run = Run(folder)
    run.diary, program_path = prepare(folder, binary)
    skip_intro(run)
    failed = True
    try:
        run.x.start_window_manager(os.path.join(folder, "openbox-config"))
        program = run.start(program_path)
        main = run.x.wait_for_window(MAIN_TITLE)
        expect((main.width, main.height) == (600, 464), f"the main window is {main!r}")
        titles = {len(ENTRIES) - 1 - k: title for k, (_, title, _) in enumerate(ENTRIES)}
        titles[NEW] = ADDED[1]
        reader = ListReader(run, main, titles)
        welcome = search_keeps_the_keyboard(run, main, reader)
        folder_live(run, program, main, reader, welcome)
        step("close the main window")
        run.x.close_window(main)
        expect(program.wait_exit(10) == 0, "the program did not end with 0")
        failed = False
    finally:
        run.close(failed)


def search_keeps_the_keyboard(run, main, reader):
    """Gives the caption band's picture with nothing selected."""
    step("nine entries under openbox: the picture of each card's date line")
    run.x.move_away()
    image, _ = reader.wait([], "the list drawn", after=True)
    welcome = crop_bytes(image, CAPTION_BAND)
    expect(ink(image, PREVIEW_TEXT) > 0, "the preview does not show its first text")
    take_references(run, main, reader)
    run.x.activate(main)

    sunny = len(ENTRIES) - 1
    sunny_caption = None
    for n, word in enumerate(ROUND_WORDS, 1):
        step(f"round {n}: Ctrl+F, Sunny: its one card")
        keys(run, "ctrl+f")
        type_word(run, "Sunny")
        reader.wait([sunny], f"round {n}: the one card for Sunny")
        step(f"round {n}: a click on the card, a click in the preview")
        run.x.click(main, LIST_X + 100, LIST_Y + 40)
        shown = (caption_not([welcome], "Welcome") if sunny_caption is None
                 else caption_is(sunny_caption, "Sunny's"))
        image, _ = reader.wait([sunny], f"round {n}: Sunny in the preview", extra=shown)
        sunny_caption = crop_bytes(image, CAPTION_BAND)
        run.x.click(main, 400, 250)
        step(f"round {n}: Ctrl+F, Ctrl+A, BackSpace: the whole diary, scrolled to Sunny")
        keys(run, "ctrl+f", "ctrl+a", "BackSpace")
        reader.wait([5, 6, 7, 8], f"round {n}: the whole diary at its foot",
                    extra=caption_is(sunny_caption, "Sunny's"))
        step(f"round {n}: type {word!r}: the cards of {[reader.titles[v] for v in matches(word)]}")
        type_word(run, word)
        # Sunny does not match: it is no longer selected.
        image, _ = reader.wait(matches(word), f"round {n}: the cards of {word!r}",
                               extra=caption_is(welcome, "Welcome"))
        image.save_png(os.path.join(run.folder, f"round{n}.png"))

    step(f"Escape, Ctrl+F, {FIVE_LETTER_WORD!r}: exactly its cards")
    keys(run, "Escape")
    reader.wait([0, 1, 2, 3], "the whole diary after Escape", after=True)
    keys(run, "ctrl+f")
    type_word(run, FIVE_LETTER_WORD)
    image, _ = reader.wait(matches(FIVE_LETTER_WORD), f"the cards of {FIVE_LETTER_WORD!r}")
    image.save_png(os.path.join(run.folder, "five_letters.png"))
    keys(run, "Escape")
    reader.wait([0, 1, 2, 3], "the whole diary after the second Escape", after=True)
    return welcome


def folder_live(run, program, main, reader, welcome):
    step("the newest entry selected, the pointer parked on the root window")
    run.x.click(main, LIST_X + 100, LIST_Y + 40)
    image, _ = reader.wait([0, 1, 2, 3], "the newest entry in the preview", after=True,
                           extra=caption_not([welcome], "Welcome"))
    plum_caption = crop_bytes(image, CAPTION_BAND)
    plum_text = crop_bytes(image, PREVIEW_TEXT)
    run.x.move_away()
    # Where no watch runs, a poll would show the changes too, only later.
    diary = os.stat(run.diary).st_ino
    wait_until("an inotify watch of the program's on the diary folder",
               lambda: diary in inotify_watches(program.process.pid)
               or (False, "none among its descriptors"), 10)
    figures = []

    def live(what, rows, extra):
        changed = time.monotonic()
        try:
            image, elapsed = reader.wait(rows, what, extra=extra, after=True,
                                         timeout=LIVE_TIMEOUT)
        except AssertionError as e:
            fail(f"{e} ({time.monotonic() - changed:.1f} s after the change, "
                 "the pointer outside the window)")
        figures.append(f"{what} {elapsed:.2f} s")
        step(f"{what}: on the screen {elapsed:.2f} s after the change")
        return image

    step(f"another program adds {ADDED[0]}, newer than all")
    added = os.path.join(run.diary, ADDED[0])
    write_entry_file(added, *ADDED[1:])
    image = live("the new card at the top", [NEW, 0, 1, 2],
                 caption_is(plum_caption, "the selected entry's"))
    reader.refs[NEW] = date_mask(image, 0)
    image.save_png(os.path.join(run.folder, "added.png"))

    step("another program rewrites the selected entry's file")
    write_entry_file(os.path.join(run.diary, ENTRIES[-1][0]), *REWRITTEN)

    def rewritten(image):
        bad = caption_not([plum_caption, welcome], "the old one")(image)
        if crop_bytes(image, PREVIEW_TEXT) == plum_text:
            bad.append("the preview text did not change")
        return bad

    image = live("the rewritten entry's caption and text", [NEW, 0, 1, 2], rewritten)
    rewritten_caption = crop_bytes(image, CAPTION_BAND)
    image.save_png(os.path.join(run.folder, "rewritten.png"))

    step(f"another program renames {ADDED[0]} to {RENAMED}, older than all")
    os.rename(added, os.path.join(run.diary, RENAMED))
    live("the renamed entry gone from the top", [0, 1, 2, 3],
         caption_is(rewritten_caption, "the rewritten entry's"))

    step("another program removes the selected entry's file")
    os.remove(os.path.join(run.diary, ENTRIES[-1][0]))

    def welcome_again(image):
        bad = caption_is(welcome, "Welcome")(image)
        if ink(image, PREVIEW_TEXT):
            bad.append("the preview still shows text")
        return bad

    image = live("Welcome for the removed entry", [1, 2, 3, 4], welcome_again)
    image.save_png(os.path.join(run.folder, "removed.png"))
    step("live: " + ", ".join(figures))


# --- a Japanese word through Mozc -------------------------------------------

# Oldest first. 日記 is in one entry only; its beginning 日 and its reading
# にっき, which a conversion left out or not committed would leave in the box,
# are in others.
MOZC_ENTRIES = [
    ("20030520080000.drf", "メモ", "買い物。"),
    ("20030521080000.drf", "旅の日記", "京都へ行った。"),
    ("20030522080000.drf", "にっき帳", "ひらがなで書いた。"),
    ("20030523080000.drf", "日曜日", "晴れ。"),
]
MOZC_WORD = "日記"


def cmd_live_search_mozc(args):
    def fill(diary):
        for name, title, body in MOZC_ENTRIES:
            write_entry_file(os.path.join(diary, name), title, body)

    input_method.run_through_mozc(args, "live-search-mozc", search_through_mozc, fill)


def switch_to_mozc(run, env, user):
    """Ctrl+Space until fcitx5 names Mozc for the focused box: a switch
    pressed while fcitx5 still loads Mozc may come to nothing."""

    def current():
        return input_method.fcitx5_remote(env, user, "-n")

    for _ in range(3):
        if current() != "mozc":
            run.x.run("xdotool", "key", "ctrl+space")
        try:
            wait_until("fcitx5 to switch the search box to Mozc",
                       lambda: current() == "mozc" or (False, current()), 3)
            return
        except AssertionError:
            continue
    fail(f"fcitx5 did not switch the search box to Mozc: it names {current()!r}")


def search_through_mozc(run, program, env, user):
    def matching(text):
        return matches(text, MOZC_ENTRIES)

    word, beginning, reading = matching(MOZC_WORD), matching("日"), matching("にっき")
    expect(len(word) == 1 and beginning != word and reading and not set(reading) & set(word),
           "fixture: 日, にっき and 日記 do not match different entries")
    step("start the program with QT_IM_MODULE=fcitx; four entries")
    running = run.start(program, dict(env, QT_IM_MODULE="fcitx", XMODIFIERS="@im=fcitx"),
                        popen_args=user.popen())
    main = run.x.wait_for_window(MAIN_TITLE)
    run.x.move_away()
    titles = {len(MOZC_ENTRIES) - 1 - k: t for k, (_, t, _) in enumerate(MOZC_ENTRIES)}
    reader = ListReader(run, main, titles)
    image, _ = reader.wait([], "the list drawn", after=True)
    for r in range(len(MOZC_ENTRIES)):
        reader.refs[r] = date_mask(image, r)
    reader.wait(list(range(len(MOZC_ENTRIES))), "the four cards")

    step("Ctrl+F, Mozc on, nikki, Space, Return: 日記 in the search box")
    # With no window manager a click hands the window the keyboard; it
    # lands on the window's own surface, off the toolbar's buttons.
    run.x.click(main, 255, 40)
    run.x.key(main, "ctrl+f")
    wait_until("the FIND bar over the empty foot of the list",
               lambda: find_bar_shown(run.x.view(main)) or (False, "not there"), 5)
    switch_to_mozc(run, env, user)
    run.x.run("xdotool", "key", "--delay", "80", *"nikki")
    run.x.run("xdotool", "key", "space")
    box = (76, 436, 119, 14)  # the search text in the FIND bar
    wait_until("Mozc's conversion to show in the search box",
               lambda: input_method.highlighted(run.x.view(main), *box) > 20
               or (False, f"{input_method.highlighted(run.x.view(main), *box)} highlighted "
                          "pixels"), 5)
    run.x.run("xdotool", "key", "Return")
    image, _ = reader.wait(matching(MOZC_WORD), f"the one card of {MOZC_WORD}")
    image.save_png(os.path.join(run.folder, "mozc_search.png"))

    step("close the main window")
    run.x.close_window(main)
    code = running.wait_exit(10)
    expect(code == 0, f"the program ended with {code}")
