"""The HTML page as a browser shows it: the installed program exports a diary
(by keyboard: Ctrl+E, then Return), headless Chromium reads the page, and the
text of its document is compared with the entry files."""

import os

import browser
import diary_files
from program_run import Run, expect, paths, step
from window_checks import EXPORT_TITLE, export_by_keys, start_on_entries

DEFAULT_PAGE_TITLE = "日記帳"

# One entry of ASCII under the default title: the page a browser guessed
# wrongly without the declaration. And a page of Japanese, with the rows of
# the code page that only its extensions hold and half-width kana.
PAGES = {
    "ascii": [("20240102030405.drf", "test", "ok")],
    "japanese": [
        ("20240301080000.drf", "春の散歩", "公園の桜が咲いた。\n朝の気温は１２℃。"),
        ("20240302213000.drf", "①番目の髙橋さん～", "ﾊﾝｶｸのカナも、全角の〝引用〟も。\n"
                                                     "Mixed with ASCII: 100%."),
        ("20240303120000.drf", "雨", "一日中、雨が降っていた。"),
    ],
}


class _PageText(browser.PageText):
    """The text of the page's title, its heading and the cells of each entry
    table."""

    def __init__(self):
        super().__init__()
        self.tables = []

    def handle_starttag(self, tag, attrs):
        self.open.append(tag)
        if tag == "table":
            self.tables.append([])
        elif tag == "td" and self.tables:
            self.tables[-1].append("")

    def body_data(self, data):
        if "td" in self.open and self.tables and self.tables[-1]:
            self.tables[-1][-1] += data


def expected_entries(folder, names):
    """Newest first: the title cell's and the body cell's text as the entry
    files hold them, read as CP932."""
    entries = []
    for name in sorted(names, reverse=True):
        lines = diary_files.entry_lines(folder, name)
        date = f"{name[0:4]}/{name[4:6]}/{name[6:8]}"
        entries.append((f"\u25a0{lines[0]} ({date})", "".join(line + "\n" for line in lines[1:])))
    return entries


def check_in_browser(page, folder, names, page_title):
    dom = browser.dump_dom(page)
    text = _PageText.read(dom)
    expect(text.title.strip() == page_title,
           f"Chromium shows the page title as {text.title.strip()!r}, expected {page_title!r}")
    expect(text.heading.strip() == page_title,
           f"Chromium shows the heading as {text.heading.strip()!r}, expected {page_title!r}")
    shown = [tuple(cells) for cells in text.tables]
    expected = expected_entries(folder, names)
    expect(len(shown) == len(expected),
           f"Chromium shows {len(shown)} entry tables, expected {len(expected)}")
    for got, want in zip(shown, expected):
        expect(got == want, f"Chromium shows the entry as {got!r}, expected {want!r}")
    return dom


def cmd_browser(args):
    work, home, prefix, binary = paths(args)
    expect(os.access(binary, os.X_OK), f"no installed program at {binary}: run install first")
    for case, entries in PAGES.items():
        step(f"the {case} page")
        folder = os.path.join(work, "browser", case)
        run = Run(folder, diary=os.path.join(folder, "Penlark"))
        failed = True
        try:
            program, main, names = start_on_entries(run, binary, entries)
            export_by_keys(run, main, "ctrl+e", EXPORT_TITLE, "the export message")
            run.x.close_window(main)
            expect(program.wait_exit(10) == 0, "the program did not end with 0")

            page = os.path.join(run.diary, "mydiary.html")
            problems = diary_files.check_html_page(page, run.diary, names, DEFAULT_PAGE_TITLE)
            expect(not problems, "; ".join(problems))
            check_in_browser(page, run.diary, names, DEFAULT_PAGE_TITLE)
            print(f"Chromium shows the {case} page's title, heading and "
                  f"{len(names)} entries as the files hold them")
            if case == "ascii":
                # For the record: what the declaration saves the page from.
                bare = os.path.join(folder, "undeclared.html")
                with open(page, "rb") as f:
                    data = f.read()
                with open(bare, "wb") as f:
                    f.write(data.replace(diary_files.CHARSET_META, b"", 1))
                guessed = _PageText.read(browser.dump_dom(bare)).title.strip()
                print(f"without the declaration Chromium shows the title as {guessed!r}")
            failed = False
        finally:
            run.close(failed)
