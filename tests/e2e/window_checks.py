"""What the program's windows must show, and the user's actions on them."""

import datetime
import os
import re
import time

import diary_files
from ppm_image import WHITE, mismatches
from program_run import check_geometry, copy_program, exact, expect, fail, near, step, wait_pixels
from x11_session import wait_until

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


# --- introduction screen ---------------------------------------------------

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
    expect(ticked(image), "the show-again box is not ticked at first")
    return image, elapsed


def pass_intro(run, shot=None):
    """Waits for the animation, then unticks the show-again box."""
    intro = run.x.wait_for_window(INTRO_TITLE)
    check_geometry(intro, 312, 213, centred=True)
    image, elapsed = watch_intro(run, intro)
    step(f"introduction finished after {elapsed:.1f} s, stripes, frame and rules in place")
    if shot:
        image.save_png(shot)
    run.x.click(intro, CHECK1[0] + 7, CHECK1[1] + 8)
    wait_until("the show-again box to be unticked",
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


def start_on_entries(run, binary, entries):
    """Writes the entries (file name, title, body) into run.diary, starts a
    copy of the program there with the welcome screen turned off and waits
    for the main window; gives the program, the main window and the entries'
    file names."""
    os.makedirs(run.diary)
    program_copy = copy_program(binary, run.diary)
    names = []
    for name, title, body in entries:
        with open(os.path.join(run.diary, name), "wb") as f:
            f.write(diary_files.entry_bytes(title, body))
        names.append(name)
    os.makedirs(os.path.join(run.config, "penlark"))
    with open(os.path.join(run.config, "penlark", "at.ini"), "w", encoding="utf-8") as f:
        f.write("[sv]\nlog0=DONE.\n")
    program = run.start(program_copy)
    return program, run.x.wait_for_window(MAIN_TITLE, timeout=20), names


def export_by_keys(run, main, keys, title, what):
    """From the main window by keyboard: the shortcut opens the window of that
    title, Return writes the page, Return dismisses the message; waits until
    both are gone."""
    run.x.focus(main)
    run.x.key(main, keys)
    window = run.x.wait_for_window(title)
    run.x.key(window, "Return")
    dismiss_box(run, [main, window], what)
    run.x.wait_gone(window)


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
