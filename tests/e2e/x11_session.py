"""A private X server (Xvfb) and the outside tools that drive and read it.

Windows are found with xdotool search and measured with xwininfo; pictures
come from ImageMagick's import; input is real X input through xdotool
(XTEST). With no window manager on the server every top-level X window is
exactly the client area of its Qt window, so window coordinates are client
coordinates.
"""

import ctypes
import ctypes.util
import os
import re
import select
import signal
import subprocess
import time

from ppm_image import Image

SCREEN_WIDTH = 1280
SCREEN_HEIGHT = 1024

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)


def _die_with_parent():
    # Children must not outlive the harness, whatever ends it.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


class TimeoutFailure(AssertionError):
    pass


def wait_until(what, probe, timeout, interval=0.1):
    """Calls probe() until it gives something true and returns that. On timeout
    fails naming what was awaited and, when probe gives a (False, detail) pair,
    the last detail seen."""
    deadline = time.monotonic() + timeout
    detail = None
    while True:
        result = probe()
        if isinstance(result, tuple) and len(result) == 2 and result[0] is False:
            detail = result[1]
        elif result:
            return result
        if time.monotonic() >= deadline:
            raise TimeoutFailure(f"timed out after {timeout} s waiting for {what}"
                                 + (f": {detail}" if detail else ""))
        time.sleep(interval)


class Window:
    def __init__(self, wid, name, x, y, width, height):
        self.wid = wid
        self.name = name
        self.x = x
        self.y = y
        self.width = width
        self.height = height

    def __repr__(self):
        return f"window {self.wid} {self.name!r} {self.width}x{self.height}+{self.x}+{self.y}"


class XSession:
    """Xvfb on a free display, torn down by close()."""

    def __init__(self, log_path):
        self.log = open(log_path, "ab")
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=self.log, stderr=self.log,
            preexec_fn=_die_with_parent)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            ready, _, _ = select.select([read_end], [], [], max(remaining, 0))
            if not ready:
                self.close()
                raise TimeoutFailure("Xvfb did not report its display number")
            chunk = os.read(read_end, 16)
            if not chunk:
                self.close()
                raise AssertionError("Xvfb ended before it was ready (see the X log)")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display, LC_ALL="C.UTF-8")
        self._x11 = None
        self._root = None
        self._bound = {}  # key symbol -> key code bound for typing
        self.window_manager = None

    def start_window_manager(self, config_home):
        """Starts openbox with its default configuration and waits until it
        manages the screen (it names itself on the root window)."""
        os.makedirs(config_home, exist_ok=True)
        self.window_manager = subprocess.Popen(
            ["openbox"], env=dict(self.env, XDG_CONFIG_HOME=config_home),
            stdout=self.log, stderr=self.log, preexec_fn=_die_with_parent)

        def managing():
            if self.window_manager.poll() is not None:
                raise AssertionError("openbox ended at once (see the X log)")
            out = self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False)
            return "window id" in out or (False, out.strip())

        wait_until("openbox to manage the screen", managing, 20)

    def allowed_actions(self, window):
        """The actions the window manager offers for the window
        (_NET_WM_ACTION_... names without the prefix)."""
        out = self.run("xprop", "-id", str(window.wid), "_NET_WM_ALLOWED_ACTIONS")
        return {a.strip().removeprefix("_NET_WM_ACTION_") for a in out.split("=", 1)[-1].split(",")}

    def activate(self, window):
        """Gives the window the keyboard through the window manager."""
        self.run("xdotool", "windowactivate", "--sync", str(window.wid))

    def focus(self, window):
        """Gives the window the keyboard without a window manager. (Qt takes
        the focus that follows the pointer for no focus at all, and a window
        without the focus answers no keyboard shortcut.)"""
        self.run("xdotool", "windowfocus", "--sync", str(window.wid))

    def close(self):
        if self.window_manager is not None and self.window_manager.poll() is None:
            self.window_manager.terminate()
            try:
                self.window_manager.wait(5)
            except subprocess.TimeoutExpired:
                self.window_manager.kill()
                self.window_manager.wait()
        if self.server.poll() is None:
            self.server.terminate()
            try:
                self.server.wait(5)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
        self.log.close()

    # --- outside tools -------------------------------------------------------

    def run(self, *args, check=True):
        result = subprocess.run(args, env=self.env, capture_output=True, timeout=30)
        if check and result.returncode != 0:
            raise AssertionError(f"{' '.join(args)} failed ({result.returncode}): "
                                 + result.stderr.decode(errors="replace"))
        return result.stdout.decode(errors="replace")

    def window(self, wid):
        """Name and client-area geometry of one mapped window, or None once it
        is gone or unmapped."""
        info = subprocess.run(["xwininfo", "-id", str(wid)], env=self.env,
                              capture_output=True, timeout=30)
        if info.returncode != 0:
            return None
        text = info.stdout.decode(errors="replace")
        if "IsViewable" not in text:
            return None

        def field(label):
            return int(re.search(rf"{label}:\s+(-?\d+)", text).group(1))

        # getwindowname converts the name to the locale's UTF-8; xdotool's own
        # --name matching works on the raw property, which for non-ASCII
        # titles is compound text, so names are compared here instead.
        name = subprocess.run(["xdotool", "getwindowname", str(wid)], env=self.env,
                              capture_output=True, timeout=30).stdout.decode().rstrip("\n")
        return Window(wid, name, field("Absolute upper-left X"), field("Absolute upper-left Y"),
                      field("Width"), field("Height"))

    def root_id(self):
        if self._root is None:
            text = self.run("xwininfo", "-root")
            self._root = int(re.search(r"Window id: (0x[0-9a-fA-F]+)", text).group(1), 16)
        return self._root

    def windows(self):
        """Every mapped window of a useful size but the root."""
        out = self.run("xdotool", "search", "--onlyvisible", "--name", "", check=False)
        found = []
        for wid in (int(line) for line in out.split()):
            if wid == self.root_id():
                continue
            w = self.window(wid)
            if w is not None and w.width > 1 and w.height > 1:
                found.append(w)
        return found

    def named(self, title):
        return [w for w in self.windows() if w.name == title]

    def wait_for_window(self, title, timeout=20):
        """The one mapped window whose name is exactly title."""

        def probe():
            windows = self.windows()
            matches = [w for w in windows if w.name == title]
            if len(matches) == 1:
                return matches[0]
            return False, (f"{len(matches)} windows named {title!r}; mapped now: "
                           f"{sorted(w.name for w in windows)}")

        return wait_until(f"the window {title!r}", probe, timeout)

    def wait_for_new_window(self, known, what, timeout=15):
        """A mapped window whose id is not among known (message boxes share
        their title with the main window, so they are told apart by id)."""
        known_ids = {w.wid for w in known}

        def probe():
            fresh = [w for w in self.windows() if w.wid not in known_ids]
            if len(fresh) == 1:
                return fresh[0]
            return False, f"{len(fresh)} new windows: {fresh}"

        return wait_until(what, probe, timeout)

    def wait_gone(self, window, timeout=15):
        wait_until(f"{window!r} to close", lambda: self.window(window.wid) is None, timeout)

    def screenshot(self):
        blob = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                              env=self.env, capture_output=True, timeout=30, check=True).stdout
        return Image.from_ppm(blob)

    def view(self, window):
        """The window's client area as it shows on the screen now."""
        return self.screenshot().crop(window.x, window.y, window.width, window.height)

    def move_to(self, x, y):
        # xdotool's own --sync can wait for seconds; asking where the pointer
        # is afterwards is quick and just as sure.
        self.run("xdotool", "mousemove", str(x), str(y))

        def arrived():
            out = self.run("xdotool", "getmouselocation")
            at = re.match(r"x:(-?\d+) y:(-?\d+)", out)
            return (at and (int(at.group(1)), int(at.group(2))) == (x, y)) or (False, out)

        wait_until(f"the pointer to reach ({x}, {y})", arrived, 5, interval=0.02)

    def move(self, window, x, y):
        self.move_to(window.x + x, window.y + y)

    def move_away(self):
        # A spot where none of the program's windows open.
        self.move_to(SCREEN_WIDTH - 5, SCREEN_HEIGHT - 5)

    def click(self, window, x, y, button=1):
        self.move(window, x, y)
        self.run("xdotool", "click", str(button))

    def key(self, window, *keys):
        # Without a window manager the keyboard follows the pointer, so the
        # pointer goes onto the window first (onto its top-left corner, off
        # every control of the windows used here).
        self.move(window, 2, 2)
        self.run("xdotool", "key", "--delay", "50", *keys)

    def type_text(self, text):
        """Types text as X key events, "\n" as Return.

        xdotool type binds a scratch key code to each character the keyboard
        map lacks and takes the binding back right after the key; Qt reads the
        map only when it handles the mapping event, so a program that lags
        (loading a font for its first kanji, say) misses characters. Here every
        character gets a key code of its own before any key is sent, and the
        keys go out with xdotool key, which finds them in the map."""
        self._bind_keysyms(text)
        names = []
        for c in text:
            if c == "\n":
                names.append("Return")
            elif c == " ":
                names.append("space")
            elif c.isascii() and c.isalnum():
                names.append(c)
            else:
                names.append(f"U{ord(c):04X}")
        self.run("xdotool", "key", "--delay", "50", *names)

    def _bind_keysyms(self, text):
        wanted = {self._keysym(c) for c in text if c not in "\n "}
        x11 = self._xlib()
        display = x11.XOpenDisplay(self.display.encode())
        if not display:
            raise AssertionError(f"cannot open display {self.display}")
        try:
            low, high = ctypes.c_int(), ctypes.c_int()
            x11.XDisplayKeycodes(display, ctypes.byref(low), ctypes.byref(high))
            count = high.value - low.value + 1
            per = ctypes.c_int()
            table = x11.XGetKeyboardMapping(display, low.value, count, ctypes.byref(per))
            present, free = set(), []
            for code in range(count):
                syms = [table[code * per.value + i] for i in range(per.value)]
                present.update(syms)
                # Unbound codes, and those of vendor keys (XF86 media and
                # launch keys), which no test presses.
                if all(sym == 0 or 0x1008FE00 <= sym <= 0x1008FFFF for sym in syms):
                    free.append(low.value + code)
            x11.XFree(table)
            missing = sorted(wanted - present)
            # Codes bound earlier to characters this text does not need are
            # free again.
            free += sorted(code for sym, code in self._bound.items() if sym not in wanted)
            if len(missing) > len(free):
                raise AssertionError(f"no free key codes left for {len(missing)} characters")
            for code, sym in zip(free, missing):
                row = (ctypes.c_ulong * per.value)(*([sym, sym] + [0] * (per.value - 2)))
                x11.XChangeKeyboardMapping(display, code, per.value, row, 1)
                self._bound = {s: c for s, c in self._bound.items() if c != code}
                self._bound[sym] = code
            x11.XSync(display, False)
        finally:
            x11.XCloseDisplay(display)
        if missing:
            # Let the program take in the new map before the first key.
            time.sleep(0.3)

    @staticmethod
    def _keysym(c):
        code = ord(c)
        # Latin-1 characters are their own key symbols; others are Unicode ones.
        return code if 0x20 <= code <= 0x7E or 0xA0 <= code <= 0xFF else 0x1000000 | code

    # --- the close box -------------------------------------------------------

    def close_window(self, window):
        """Asks the window to close the way a window manager's close box does:
        a WM_DELETE_WINDOW client message."""
        x11 = self._xlib()
        display = x11.XOpenDisplay(self.display.encode())
        if not display:
            raise AssertionError(f"cannot open display {self.display}")
        try:
            protocols = x11.XInternAtom(display, b"WM_PROTOCOLS", False)
            delete = x11.XInternAtom(display, b"WM_DELETE_WINDOW", False)
            event = _XEvent()
            event.xclient.type = 33  # ClientMessage
            event.xclient.window = window.wid
            event.xclient.message_type = protocols
            event.xclient.format = 32
            event.xclient.l[0] = delete
            event.xclient.l[1] = 0  # CurrentTime
            if not x11.XSendEvent(display, window.wid, False, 0, ctypes.byref(event)):
                raise AssertionError("XSendEvent failed")
            x11.XFlush(display)
        finally:
            x11.XCloseDisplay(display)

    def _xlib(self):
        if self._x11 is None:
            x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
            x11.XOpenDisplay.restype = ctypes.c_void_p
            x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
            x11.XInternAtom.restype = ctypes.c_ulong
            x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
            x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                       ctypes.c_long, ctypes.c_void_p]
            x11.XFlush.argtypes = [ctypes.c_void_p]
            x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
            x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                             ctypes.POINTER(ctypes.c_int)]
            x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
            x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int,
                                                ctypes.POINTER(ctypes.c_int)]
            x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                   ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
            x11.XFree.argtypes = [ctypes.c_void_p]
            x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
            self._x11 = x11
        return self._x11


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", _XClientMessageEvent),
                ("pad", ctypes.c_long * 24)]


class Program:
    """The installed program, started from its own folder."""

    def __init__(self, session, binary, config_home, log_path, extra_env=None, popen_args=None):
        env = {k: v for k, v in session.env.items()
               if k not in ("QT_IM_MODULE", "GTK_IM_MODULE", "XMODIFIERS", "LC_ALL")}
        # A user of its own: settings, caches and runtime files in the run's
        # folder, beside the fresh settings folder.
        base = os.path.dirname(os.path.abspath(config_home))
        for sub in ("home", "cache", "data", "runtime"):
            os.makedirs(os.path.join(base, sub), mode=0o700, exist_ok=True)
        env.update(QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=config_home,
                   HOME=os.path.join(base, "home"), XDG_CACHE_HOME=os.path.join(base, "cache"),
                   XDG_DATA_HOME=os.path.join(base, "data"),
                   XDG_RUNTIME_DIR=os.path.join(base, "runtime"), LANG="C.UTF-8")
        env.update(extra_env or {})
        self.log_path = log_path
        self.log = open(log_path, "ab")
        self.process = subprocess.Popen([binary], cwd=os.path.dirname(binary), env=env,
                                        stdout=self.log, stderr=self.log,
                                        preexec_fn=_die_with_parent, **(popen_args or {}))

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=15):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutFailure(f"the program did not end within {timeout} s") from None

    def stop(self):
        if self.running():
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()

    def output(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")
