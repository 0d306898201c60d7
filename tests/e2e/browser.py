"""Headless Chromium, as the end-to-end checks use it: a page's decoded
document, or a picture of a file."""

import html.parser
import os
import shutil
import subprocess
import tempfile

from ppm_image import Image


class PageText(html.parser.HTMLParser):
    """A document's title and heading; the text in its body goes to
    body_data, which sees in self.open the elements around it."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.title = ""
        self.heading = ""
        self.open = []

    def handle_endtag(self, tag):
        while self.open and self.open.pop() != tag:
            pass

    def handle_data(self, data):
        if "title" in self.open:
            self.title += data
        elif "h1" in self.open:
            self.heading += data
        else:
            self.body_data(data)

    def body_data(self, data):
        pass

    @classmethod
    def read(cls, dom):
        parser = cls()
        parser.feed(dom)
        parser.close()
        return parser


def _command(*args):
    exe = shutil.which("chromium")
    if exe is None:
        raise AssertionError("chromium is not installed (scripts/install-deps.sh --tests)")
    command = [exe, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync"]
    # Chromium's sandbox refuses to run as root.
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    return command + list(args)


def _run(*args, timeout=90):
    with tempfile.TemporaryDirectory(prefix="penlark-chromium-") as profile:
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        result = subprocess.run(_command(f"--user-data-dir={profile}", *args), env=env,
                                capture_output=True, timeout=timeout)
    if result.returncode != 0:
        raise AssertionError(f"chromium failed ({result.returncode}): "
                             + result.stderr.decode(errors="replace")[-2000:])
    return result.stdout


def dump_dom(path):
    """The document Chromium builds from the file, serialized (UTF-8 text)."""
    return _run("--dump-dom", "file://" + os.path.abspath(path)).decode("utf-8")


def picture(path, width, height, dark=False, keep=None):
    """What Chromium shows of the file in a width x height window; with dark,
    as for a reader whose system asks for dark colours. keep names a PNG
    file to leave the picture in."""
    with tempfile.TemporaryDirectory(prefix="penlark-shot-") as folder:
        shot = os.path.join(folder, "shot.png")
        _run(f"--window-size={width},{height}", "--hide-scrollbars",
             *(["--force-dark-mode"] if dark else []),
             f"--screenshot={shot}", "file://" + os.path.abspath(path))
        if keep:
            shutil.copyfile(shot, keep)
        return png_picture(shot)


def png_picture(path):
    """A PNG file as an 8-bit RGB picture (through ImageMagick)."""
    blob = subprocess.run(["convert", path, "-alpha", "remove", "-depth", "8", "ppm:-"],
                          capture_output=True, timeout=30, check=True).stdout
    return Image.from_ppm(blob)
