"""タグ and 統計 in the installed program, with real X input: Ctrl+T lists the
diary's tags and choosing one searches for it; Ctrl+I counts the diary; both
keep their counts beside the listing index in the user's cache."""

import os

import diary_files
from edit_search import focus_main, prepare, skip_intro
from program_run import Run, check_geometry, expect, paths, step, wait_pixels
from window_checks import MAIN_TITLE, card_pixels, hover_empty_row, no_card_pixels
from x11_session import wait_until

# Oldest first; the list shows them newest first.
ENTRIES = [
    ("20030514080000.drf", "朝の散歩", "公園を #散歩 した。"),
    ("20030515090000.drf", "仕事", "会議が三つ。"),
    ("20030516100000.drf", "雨", "＃散歩 はやめた。"),
]


def cmd_tags_window(args):
    work, home, prefix, binary = paths(args)
    expect(os.access(binary, os.X_OK), f"no installed program at {binary}: run install first")
    folder = os.path.join(work, "tags_window")
    run = Run(folder)
    run.diary, program_path = prepare(folder, binary, ENTRIES)
    skip_intro(run)
    failed = True
    try:
        tags_window(run, program_path)
        failed = False
    finally:
        run.close(failed)


def listed(image):
    """Whether the list of タグ shows a row: its first line, the current one,
    drawn over (highlight and text) rather than white."""
    return image.count(lambda p: p != (255, 255, 255), 20, 37, 240, 10) > 200


def tags_window(run, binary):
    step("start with three entries, two of them tagged #散歩")
    program = run.start(binary)
    main = run.x.wait_for_window(MAIN_TITLE)
    hover_empty_row(run, main)
    wait_pixels(run, main, card_pixels(0, False) + card_pixels(1, False) + card_pixels(2, False),
                "the three entries")

    step("Ctrl+T: タグ opens centred, counts the diary, and Return searches its first tag")
    focus_main(run, main)
    run.x.key(main, "ctrl+t")
    tags = run.x.wait_for_window("タグ")
    check_geometry(tags, 300, 360, centred=True)
    # Once counted, the list's first row (the current one, 散歩) shows;
    # Return then chooses it.
    wait_until("the tags counted and listed",
               lambda: listed(run.x.view(tags)) or (False, "the list is still empty"), 10)
    run.x.key(tags, "Return")
    run.x.wait_gone(tags)
    hover_empty_row(run, main)
    wait_pixels(run, main, card_pixels(0, False) + card_pixels(1, False) + no_card_pixels(2),
                "two cards for the two tagged entries")
    run.x.key(main, "Escape")
    hover_empty_row(run, main)
    wait_pixels(run, main, card_pixels(2, False), "the whole diary after the search")

    step("Ctrl+I: 統計 opens centred; Escape closes it")
    focus_main(run, main)
    run.x.key(main, "ctrl+i")
    stats = run.x.wait_for_window("統計")
    check_geometry(stats, 402, 360, centred=True)
    run.x.key(stats, "Escape")
    run.x.wait_gone(stats)

    step("the counts are kept in the user's cache, never in the diary folder")
    expect(not [n for n in os.listdir(run.diary) if n.startswith("facts-")],
           "a count file in the diary folder")
    expect(diary_files.entry_names(run.diary) == [n for n, _, _ in ENTRIES],
           "the windows changed the diary's files")

    step("close: the program ends")
    run.x.close_window(main)
    code = program.wait_exit(10)
    expect(code == 0, f"the program ended with {code}")
