"""A screen reader's road through the program: at-spi2-core's bus launcher
and registry on the run's own D-Bus session with accessibility switched on
(org.a11y.Status.IsEnabled, as a desktop does when a reader starts), the
installed program under Xvfb, and a real AT-SPI client (pyatspi,
accessibility_client.py) that reads the list, selects an entry, writes a new
one through the entry window's text box and buttons; the saved file is then
checked byte for byte."""

import ctypes
import ctypes.util
import datetime
import json
import os
import shutil
import signal
import subprocess
import time

import diary_files
from input_method import _PR_SET_CHILD_SUBREAPER, _alive, _descendants, _reap
from program_run import Run, SkipTest, copy_program, expect, fail, paths, step
from x11_session import _die_with_parent, wait_until

BUS_LAUNCHER_PATHS = ("/usr/libexec/at-spi-bus-launcher",
                      "/usr/lib/at-spi2-core/at-spi-bus-launcher")
REGISTRY_PATHS = ("/usr/libexec/at-spi2-registryd", "/usr/lib/at-spi2-core/at-spi2-registryd")
CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "accessibility_client.py")

# The diary the reader finds, oldest first: (file name, title, body).
ENTRIES = [
    ("20030514210709.drf", "晴れ", "散歩した。"),
    ("20030515090000.drf", "雨", "家で本を読んだ。\n二冊目。"),
    ("20030516183000.drf", "Sunny day", "Walked to the river."),
]
CHOSEN = "2003/05/14 21:07 晴れ"
NEW_TITLE = "朝の散歩（読み上げから）"
DEFAULT_BODY = "本文をここに書いてください\n"


def _first_existing(candidates):
    return next((p for p in candidates if os.access(p, os.X_OK)), None)


def reader_python():
    """A Python that has pyatspi: the PATH's may be another than Debian's."""
    for candidate in (shutil.which("python3"), "/usr/bin/python3"):
        if candidate and subprocess.run([candidate, "-c", "import pyatspi"],
                                        capture_output=True).returncode == 0:
            return candidate
    return None


def missing_tools():
    for tool in ("dbus-launch", "dbus-send"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed"
    if _first_existing(BUS_LAUNCHER_PATHS) is None or _first_existing(REGISTRY_PATHS) is None:
        return "at-spi2-core (at-spi-bus-launcher, at-spi2-registryd) is not installed"
    if reader_python() is None:
        return "no Python here has pyatspi (python3-pyatspi)"
    return None


class ReaderSession:
    """The run's own D-Bus session bus with at-spi2-core's bus launcher on
    it; the registry is started by the accessibility bus when the first
    program registers."""

    def __init__(self, run):
        self.run = run
        # The buses fork away from their starter: they stay below the
        # harness, so that close() finds and ends them.
        ctypes.CDLL(ctypes.util.find_library("c")).prctl(_PR_SET_CHILD_SUBREAPER, 1)
        self.log_path = os.path.join(run.folder, "at-spi.log")
        self.log = open(self.log_path, "ab")

    def bus(self, env, *args):
        return subprocess.run(["dbus-send", "--session", "--print-reply", *args], env=env,
                              capture_output=True, text=True, timeout=10)

    def start(self, env):
        """Starts the bus and the launcher and switches accessibility on;
        sets the bus address in env."""
        launch = subprocess.run(["dbus-launch", "--sh-syntax", "--exit-with-x11"], env=env,
                                capture_output=True, text=True, timeout=30)
        expect(launch.returncode == 0, f"dbus-launch failed ({launch.returncode}): "
                                       + launch.stderr)
        for line in launch.stdout.splitlines():
            if line.startswith("DBUS_SESSION_BUS_ADDRESS="):
                env["DBUS_SESSION_BUS_ADDRESS"] = line.split("=", 1)[1].rstrip(";").strip("'")
        expect("DBUS_SESSION_BUS_ADDRESS" in env, f"dbus-launch gave no address: {launch.stdout}")

        launcher = subprocess.Popen([_first_existing(BUS_LAUNCHER_PATHS)], env=env,
                                    stdout=self.log, stderr=self.log,
                                    preexec_fn=_die_with_parent)

        def on_the_bus():
            if launcher.poll() is not None:
                raise AssertionError(f"at-spi-bus-launcher ended with {launcher.returncode} "
                                     "(see at-spi.log)")
            reply = self.bus(env, "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus")
            return "boolean true" in reply.stdout or (False, reply.stdout + reply.stderr)

        wait_until("at-spi-bus-launcher on the session bus", on_the_bus, 20)
        status = ("--dest=org.a11y.Bus", "/org/a11y/bus")
        switched = self.bus(env, *status, "org.freedesktop.DBus.Properties.Set",
                            "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true")
        expect(switched.returncode == 0, f"IsEnabled could not be set: {switched.stderr}")
        enabled = self.bus(env, *status, "org.freedesktop.DBus.Properties.Get",
                           "string:org.a11y.Status", "string:IsEnabled")
        expect("boolean true" in enabled.stdout,
               f"org.a11y.Status.IsEnabled reads {enabled.stdout!r} after it was set")

    def output(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def close(self):
        keep = {self.run.x.server.pid}
        for program in self.run.programs:
            keep.add(program.process.pid)
            keep.update(_descendants(program.process.pid))
        ours = [pid for pid in _descendants(os.getpid()) if pid not in keep]
        for pid in ours:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 5
        for pid in ours:
            while _alive(pid) and time.monotonic() < deadline:
                _reap(pid)
                time.sleep(0.05)
            if _alive(pid):
                os.kill(pid, signal.SIGKILL)
            _reap(pid)
        self.log.close()


def display_date(name):
    """The list's date of an entry file name: yyyy/mm/dd hh:mm."""
    return f"{name[0:4]}/{name[4:6]}/{name[6:8]} {name[8:10]}:{name[10:12]}"


def cmd_accessibility(args):
    reason = missing_tools()
    if reason:
        raise SkipTest(f"{reason}, so there is no screen reader's side of AT-SPI to test "
                       "with (scripts/install-deps.sh --tests installs at-spi2-core and "
                       "python3-pyatspi)")
    python = reader_python()
    work, home, prefix, binary = paths(args)
    expect(os.access(binary, os.X_OK), f"no installed program at {binary}: run install first")
    run = Run(os.path.join(work, "accessibility"))
    session = ReaderSession(run)
    failed = True
    try:
        diary = os.path.join(run.folder, "Penlark")
        os.makedirs(diary)
        program = copy_program(binary, diary)
        for name, title, body in ENTRIES:
            with open(os.path.join(diary, name), "wb") as f:
                f.write(diary_files.entry_bytes(title, body))
        os.makedirs(os.path.join(run.config, "penlark"))
        with open(os.path.join(run.config, "penlark", "at.ini"), "w") as f:
            f.write("[sv]\nlog0=DONE.\n")  # straight to the main window

        # Only the bus's switch turns the bridge on here.
        run.x.env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        env = dict(run.x.env, GSETTINGS_BACKEND="memory",
                   XDG_RUNTIME_DIR=os.path.join(run.folder, "runtime"),
                   HOME=os.path.join(run.folder, "home"))
        for folder in (env["XDG_RUNTIME_DIR"], env["HOME"]):
            os.makedirs(folder, mode=0o700, exist_ok=True)
        step("a D-Bus session with at-spi2-core's bus launcher, accessibility switched on")
        session.start(env)

        step("the program, on that session")
        running = run.start(program, {"DBUS_SESSION_BUS_ADDRESS": env["DBUS_SESSION_BUS_ADDRESS"]})
        main = run.x.wait_for_window("Penlark")
        before = set(diary_files.entry_names(diary))
        today = [datetime.date.today().strftime("%Y/%m/%d")]

        step("the AT-SPI client: the list, a selection, 日記を書く, the title, 書く")
        client = subprocess.run([python, CLIENT, CHOSEN, NEW_TITLE], env=env,
                                capture_output=True, text=True, timeout=150)
        today.append(datetime.date.today().strftime("%Y/%m/%d"))
        print(client.stdout.strip())
        if client.returncode != 0:
            fail(f"the AT-SPI client failed ({client.returncode}): {client.stderr.strip()}")
        seen = json.loads(client.stdout.strip().splitlines()[-1])

        newest_first = [f"{display_date(n)} {t}" for n, t, _ in reversed(ENTRIES)]
        expect(seen["list_name"] == "今までに書いた日記",
               f"the list is named {seen['list_name']!r}")
        expect(seen["items"] == newest_first,
               f"the list's items are {seen['items']}, expected {newest_first}")
        expect(seen["selected"] == [CHOSEN],
               f"after pressing {CHOSEN!r} the selected items are {seen['selected']}")
        moved = [[newest_first[0], 1], [newest_first[0], 0], [CHOSEN, 1]]
        expect(seen["selection_events"] == moved,
               f"the selection's events were {seen['selection_events']}, expected {moved}")
        expect(seen["captions"] == ["今までに書いた日記", "2003/05/14 21:07 - 晴れ"],
               f"the panel captions read {seen['captions']}")
        expect(seen["preview_text"] == "散歩した。\n",
               f"the preview reads {seen['preview_text']!r}")
        expect(seen["entry_window"] == "新しいページ",
               f"the entry window is {seen['entry_window']!r}")
        expect(seen["entry_labels"][:2] == ["NEW PAGE", "TITLE"]
               and seen["entry_labels"][2] in [f"DATE {d}" for d in today],
               f"the entry window's texts read {seen['entry_labels']}")
        expect(seen["entry_buttons"] == ["書く", "やめる"],
               f"the entry window's buttons are {seen['entry_buttons']}")
        expect(seen["title_box"] == NEW_TITLE,
               f"after SetTextContents the title box holds {seen['title_box']!r}")
        expect(seen["message_title"] == "Pen Lark"
               and "今日の日記の保存に成功しました!" in seen["message_labels"],
               f"the message after 書く is {seen['message_title']!r}: {seen['message_labels']}")
        expect("新しいページ" not in seen["windows_at_message"],
               f"the entry window still shows beside the message: {seen['windows_at_message']}")

        added = sorted(set(diary_files.entry_names(diary)) - before)
        expect(len(added) == 1, f"expected one new entry file, found {added}")
        with open(os.path.join(diary, added[0]), "rb") as f:
            content = f.read()
        expected = diary_files.entry_bytes(NEW_TITLE, DEFAULT_BODY)
        expect(content == expected, f"{added[0]} holds {content!r}, expected {expected!r}")
        expect(seen["items_after"] == [f"{display_date(added[0])} {NEW_TITLE}"] + newest_first,
               f"after the save the list's items are {seen['items_after']}")
        expect(seen["windows_after"] == ["Penlark"],
               f"after the message the windows shown are {seen['windows_after']}")

        step("close the main window")
        run.x.close_window(main)
        code = running.wait_exit(10)
        expect(code == 0, f"the program ended with {code}")
        failed = False
    finally:
        session.close()
        if failed:
            print(f"--- {session.log_path}\n{session.output()}")
        run.close(failed)
