"""The life of one entry, driven through the installed program."""

import os

import diary_files
from ppm_image import WHITE
from program_run import Run, check_geometry, exact, expect, fail, paths, step, wait_pixels
from window_checks import (CMD_CONT, EXPORT_TITLE, INTRO_TITLE, LIST_X, LIST_Y, MAIN_TITLE,
                           card_pixels, check_main_frame, dismiss_box, hover_empty_row,
                           no_card_pixels, pass_intro, press_toolbar, toolbar_pixels,
                           write_entry)
from x11_session import wait_until


def dark(p):
    return max(p) < 100


def dark_rows(image, left, top, width, height):
    """Height of the band of rows in the rectangle that hold text-dark pixels."""
    rows = [y for y in range(top, top + height)
            if any(dark(image.pixel(x, y)) for x in range(left, left + width))]
    return (rows[-1] - rows[0] + 1) if rows else 0


def cmd_road(args):
    work, home, prefix, binary = paths(args)
    expect(os.access(binary, os.X_OK), f"no installed program at {binary}: run install first")
    run = Run(os.path.join(work, "road"), diary=prefix)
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
