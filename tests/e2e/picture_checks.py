"""Pictures in an entry through the installed program with real X input:
写真を添える (Ctrl+Shift+I) in the new entry window, a picture chosen in its
file chooser, the save, the card's mark and the preview's thumbnail, and
the picture at full size on a click."""

import os
import struct
import zlib

import diary_files
from calendar_checks import open_by_key
from program_run import Run, exact, expect, near, paths, step, wait_pixels
from window_checks import (ENTRY_TITLE, LIST_X, LIST_Y, SAVE_BOX_TITLE, WRITE_FACE, face_pixels,
                           start_on_entries)

PICTURES_TITLE = "写真を添える"
CHOOSER_TITLE = "添える写真を選ぶ"
RED = (200, 0, 0)
MARK_FRAME, MARK_SKY = (80, 80, 130), (190, 215, 245)


def png(width, height, rgb):
    """A PNG of one colour, written without any imaging library."""
    row = b"\x00" + bytes(rgb) * width
    raw = row * height

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) +
            chunk(b"IEND", b""))


def cmd_pictures(args):
    work, home, prefix, binary = paths(args)
    expect(os.access(binary, os.X_OK), f"no installed program at {binary}: run install first")
    folder = os.path.join(work, "pictures")
    run = Run(folder)
    run.diary = os.path.join(folder, "Penlark")
    failed = True
    try:
        pictures_road(run, binary, args.out or folder)
        failed = False
    finally:
        run.close(failed)


def pictures_road(run, binary, shots):
    step("start on one entry; Ctrl+N, Ctrl+Shift+I: 写真を添える, empty")
    program, main, names = start_on_entries(
        run, binary, [("20030514210709.drf", "古い日記", "写真のない日記。")])
    photo = os.path.join(run.folder, "赤い夕日.png")
    with open(photo, "wb") as f:
        f.write(png(60, 40, RED))
    before = set(diary_files.entry_names(run.diary))
    entry = open_by_key(run, main, "ctrl+n", ENTRY_TITLE)
    run.x.key(entry, "ctrl+shift+i")
    pictures = run.x.wait_for_window(PICTURES_TITLE)
    expect((pictures.width, pictures.height) == (420, 300),
           f"写真を添える is {pictures.width}x{pictures.height}")

    step("写真を選ぶ…: the file chooser takes the picture's path")
    run.x.click(pictures, 12 + 46, 264 + 12)
    chooser = run.x.wait_for_window(CHOOSER_TITLE)
    run.x.type_text(photo)
    run.x.key(chooser, "Return")
    run.x.wait_gone(chooser)
    # The list shows the picture once its copy is whole and named.
    wait_pixels(run, pictures, [near(12 + 8 + 47, 12 + 8 + 32, RED, "the thumbnail", 8)],
                "the picture's thumbnail in 写真を添える")
    staging = os.path.join(run.diary, ".penlark-staging")
    staged = [os.path.join(staging, d) for d in os.listdir(staging)]
    expect(len(staged) == 1 and os.listdir(staged[0]) == ["赤い夕日.png"],
           f"the staged pictures are {[os.listdir(d) for d in staged]}")
    run.x.view(pictures).save_png(os.path.join(shots, "pictures-window.png"))
    run.x.click(pictures, 315 + 46, 264 + 12)
    run.x.wait_gone(pictures)

    step("書く: the entry and its picture beside it; the staging folder gone")
    x, y = WRITE_FACE
    run.x.move(entry, x + 31, y + 20)
    wait_pixels(run, entry, face_pixels(WRITE_FACE, True, "書く (hot)"), "書く to light up")
    run.x.click(entry, x + 31, y + 20)
    run.x.wait_gone(entry)
    box = run.x.wait_for_new_window([main], "the save message")
    expect(box.name == SAVE_BOX_TITLE, f"the save message is {box.name!r}")
    run.x.key(box, "Return")
    run.x.wait_gone(box)
    added = sorted(set(diary_files.entry_names(run.diary)) - before)
    expect(len(added) == 1, f"the save added {added}")
    kept = os.path.join(run.diary, added[0][:-4] + ".files", "赤い夕日.png")
    with open(kept, "rb") as f, open(photo, "rb") as g:
        expect(f.read() == g.read(), "the picture beside the entry is not the chosen file")
    expect(not os.listdir(staging), f"the staging folder holds {os.listdir(staging)}")

    step("the new entry's card carries the mark, the old one's none; its thumbnail in the preview")
    wait_pixels(run, main, [
        exact(LIST_X + 140, LIST_Y + 56, MARK_FRAME, "the mark's frame on the new card"),
        exact(LIST_X + 141, LIST_Y + 57, MARK_SKY, "the mark's picture"),
    ], "the picture mark on the card")
    old = run.x.view(main)
    expect(old.pixel(LIST_X + 140, LIST_Y + 80 + 56) != MARK_FRAME, "the old card has a mark")
    run.x.click(main, LIST_X + 60, LIST_Y + 40)
    # The strip under the preview text: 84 high at the bottom of txtView's
    # place, its first thumbnail's 72-pixel place at (240, top + 4); a
    # picture of 60 by 40 is never enlarged, and stands in its middle.
    strip_top = 102 + main.height - 121 - 84
    image = wait_pixels(run, main, [
        near(240 + 36, strip_top + 4 + 36, RED, "the thumbnail's middle", 8),
        near(240 + 8, strip_top + 4 + 18, RED, "the thumbnail's top-left corner", 8),
        exact(240 + 4, strip_top + 4 + 36, (224, 224, 224), "the preview's ground left of it"),
    ], "the thumbnail under the preview")
    image.save_png(os.path.join(shots, "main-window-pictures.png"))

    step("a click on the thumbnail opens the picture at full size")
    known = [main]
    run.x.click(main, 240 + 36, strip_top + 4 + 36)
    full = run.x.wait_for_new_window(known, "the picture's window")
    expect(full.name == "赤い夕日.png", f"the picture's window is {full.name!r}")
    wait_pixels(run, full, [near(full.width // 2, full.height // 2, RED, "the picture", 8)],
                "the picture at full size")
