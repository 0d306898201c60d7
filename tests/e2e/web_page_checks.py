"""The web page as a browser shows it: the installed program writes the page
of a diary whose entries hold markup, scripts and many lines (by keyboard:
Ctrl+Shift+E, then Return), headless Chromium reads it, and what its
document holds is compared with the entry files. The HTML diary page of
the same diary (Ctrl+E) is read as well: its entry scripts run, which shows
that the probe sees a script that runs."""

import os

import browser
import diary_files
from program_run import Run, expect, paths, step
from window_checks import EXPORT_TITLE, export_by_keys, start_on_entries

WEB_TITLE = "読みやすいページを作る"
PAGE_TITLE = "日記帳"
RAN = "data-ran"


def _mark(value):
    """A script that leaves its mark on the document when it runs."""
    return f"document.documentElement.setAttribute('{RAN}','{value}')"


ENTRIES = [
    ("20240401090000.drf", "Math <x>",
     "if a<b and c>d\n\n空行のあとの三行目\n  二つの空白で始まる行\n\tタブで始まる行"),
    ("20240402100000.drf", f"<script>{_mark('title')}</script>",
     f"<script>{_mark('body')}</script>\n"
     f"<img src=x onerror=\"{_mark('img')}\">\n"
     f"<a href=\"javascript:{_mark('link')}\">link</a> Tom & \"Jerry\" 'n' &amp;\n"
     "</div></article><b>bold?</b>"),
    ("20240403110000.drf", "複数行の日記",
     "一行目\n二行目\n\n\n五行目 ①髙﨑 ﾊﾝｶｸ～\n\n"),
]


class _WebPage(browser.PageText):
    """The page's title, heading, articles (title, time, shown date, text)
    and every element the document holds."""

    def __init__(self):
        super().__init__()
        self.articles = []
        self.tags = []
        self.root_attrs = {}
        self.marked = []  # elements a script has marked

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.tags.append(tag)
        if RAN in attrs:
            self.marked.append((tag, attrs[RAN]))
        if tag == "html":
            self.root_attrs = attrs
        if tag in ("meta", "link", "img", "br", "hr", "input"):
            return  # void elements never close
        self.open.append(tag)
        if tag == "article":
            self.articles.append({"title": "", "datetime": None, "when": "", "text": None})
        elif self.articles and "article" in self.open:
            if tag == "time":
                self.articles[-1]["datetime"] = attrs.get("datetime")
            elif tag == "div" and attrs.get("class") == "text":
                self.articles[-1]["text"] = ""

    def body_data(self, data):
        if self.articles and "article" in self.open:
            article = self.articles[-1]
            if "h2" in self.open:
                article["title"] += data
            elif "p" in self.open:
                article["when"] += data
            elif "div" in self.open and article["text"] is not None:
                article["text"] += data


def expected_articles(folder, names):
    """Newest first: each entry's title, time, shown date and text as its file
    holds them, read as CP932, with blank lines at the end left out."""
    articles = []
    for name in sorted(names, reverse=True):
        lines = diary_files.entry_lines(folder, name)
        body = lines[1:]
        while body and not body[-1].strip():
            body.pop()
        articles.append({
            "title": lines[0],
            "datetime": f"{name[0:4]}-{name[4:6]}-{name[6:8]}T{name[8:10]}:{name[10:12]}:"
                        f"{name[12:14]}",
            "when": f"{name[0:4]}/{name[4:6]}/{name[6:8]} {name[8:10]}:{name[10:12]}",
            "text": "\n".join(body) if body else None,
        })
    return articles


def check_web_page(page, folder, names):
    with open(page, "rb") as f:
        head = f.read(1024)
    expect(head.startswith(b'<!DOCTYPE html>\n<html lang="ja">\n<head>\n<meta charset="utf-8">'),
           f"the page does not start as HTML5 with its charset: {head[:120]!r}")
    dom = browser.dump_dom(page)
    shown = _WebPage.read(dom)
    expect(not shown.marked, f"a script of an entry ran in the web page: {shown.marked}")
    stray = sorted(set(shown.tags) - {"html", "head", "meta", "title", "style", "body", "header",
                                      "h1", "main", "article", "h2", "p", "time", "div",
                                      "footer", "a"})
    expect(not stray, f"Chromium's document of the web page holds elements {stray}")
    expect(shown.tags.count("a") == 1, "the web page has links beyond its footer's")
    expect(shown.title == PAGE_TITLE and shown.heading == PAGE_TITLE,
           f"Chromium shows the title {shown.title!r} and heading {shown.heading!r}")
    expected = expected_articles(folder, names)
    expect(len(shown.articles) == len(expected),
           f"Chromium shows {len(shown.articles)} articles, expected {len(expected)}")
    for got, want in zip(shown.articles, expected):
        expect(got == want, f"Chromium shows the entry as {got!r}, expected {want!r}")
    return shown


def check_colours(page, work):
    """On a phone-sized screen: the page's own light ground, and its dark one
    for a reader who asks for dark colours; text on both."""
    for dark, ground in ((False, (0xfc, 0xfc, 0xfa)), (True, (0x1b, 0x1c, 0x1e))):
        keep = os.path.join(work, f"web-page-{'dark' if dark else 'light'}.png")
        shot = browser.picture(page, 390, 844, dark=dark, keep=keep)
        corner = shot.pixel(2, 2)
        expect(all(abs(a - b) <= 2 for a, b in zip(corner, ground)),
               f"the {'dark' if dark else 'light'} page's ground is {corner}, expected {ground}")
        ink = shot.count(lambda c: abs(sum(c) - sum(ground)) > 300)
        expect(ink > 2000, f"the {'dark' if dark else 'light'} page shows little text ({ink})")
        print(f"{'dark' if dark else 'light'} page at 390x844: ground {corner}, {ink} text pixels"
              f" ({keep})")


def cmd_web_page(args):
    work, home, prefix, binary = paths(args)
    expect(os.access(binary, os.X_OK), f"no installed program at {binary}: run install first")
    folder = os.path.join(work, "web-page")
    run = Run(folder, diary=os.path.join(folder, "Penlark"))
    failed = True
    try:
        program, main, names = start_on_entries(run, binary, ENTRIES)

        step("Ctrl+Shift+E, Return: the web page")
        export_by_keys(run, main, "ctrl+shift+e", WEB_TITLE, "the web page's message")

        step("Ctrl+E, Return: the HTML diary page of the same diary")
        export_by_keys(run, main, "ctrl+e", EXPORT_TITLE, "the export message")
        run.x.close_window(main)
        expect(program.wait_exit(10) == 0, "the program did not end with 0")

        step("Chromium reads both pages")
        page = os.path.join(run.diary, "mydiary-web.html")
        shown = check_web_page(page, run.diary, names)
        print(f"Chromium shows the web page's {len(shown.articles)} entries with their titles, "
              f"times and lines exactly as the files hold them; no entry script ran")
        diary_page = _WebPage.read(browser.dump_dom(os.path.join(run.diary, "mydiary.html")))
        expect(diary_page.marked,
               "no entry script ran in the HTML diary page either: the probe cannot see one run")
        print(f"in the HTML diary page of the same diary an entry's script ran "
              f"({diary_page.marked})")
        check_colours(page, folder)
        failed = False
    finally:
        run.close(failed)
