"""Typing through a real Japanese input method: fcitx5 with Mozc.

The X session's clients (a D-Bus session bus, fcitx5 with its Mozc server,
and the program) run as one user with a private home, settings and runtime
folder. mozc_server refuses to run as root, so under root they run as an
unprivileged uid: one of their own, named through libnss-wrapper (D-Bus needs
the uid in the user database), or else the system's `nobody`. Nothing is
added to the machine's user database.
"""

import ctypes
import ctypes.util
import glob
import grp
import os
import pwd
import shutil
import signal
import subprocess
import tempfile
import time

import diary_files
from program_run import Run, SkipTest, copy_program, expect, paths, step, wait_pixels
from window_checks import (ENTRY_FRAME, ENTRY_TITLE, MAIN_TITLE, SAVE_BOX_TITLE, WRITE_FACE,
                           face_pixels, press_toolbar, toolbar_pixels)
from x11_session import _die_with_parent, wait_until

MOZC_ADDON = "/usr/share/fcitx5/addon/mozc.conf"
MOZC_SERVER = "/usr/lib/mozc/mozc_server"
QT_PLUGIN = "/usr/lib/*/qt6/plugins/platforminputcontexts/libfcitx5platforminputcontextplugin.so"

# fcitx5 with Mozc as its second input method; Ctrl+Space (fcitx5's default
# trigger key) switches a window from the keyboard layout to Mozc.
FCITX5_PROFILE = """[Groups/0]
Name=Default
Default Layout=us
DefaultIM=mozc

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=mozc
Layout=

[GroupOrder]
0=Default
"""

# Addons the test needs none of: windows of their own (the candidate list,
# tray icons) would only stand among the program's windows; Wayland has no
# server here.
FCITX5_DISABLED = "classicui,kimpanel,notificationitem,notifications,wayland,waylandim"

_PR_SET_CHILD_SUBREAPER = 36


def missing_tools():
    """Why fcitx5 with Mozc cannot be started here, or None."""
    for tool in ("fcitx5", "fcitx5-remote", "dbus-launch", "dbus-send"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed"
    if not (os.path.isfile(MOZC_ADDON) and os.access(MOZC_SERVER, os.X_OK)):
        return "fcitx5-mozc (the Mozc addon and mozc_server) is not installed"
    if not glob.glob(QT_PLUGIN):
        return "fcitx5-frontend-qt6 (fcitx5's Qt 6 plugin) is not installed"
    return None


class ClientUser:
    """Who the X session's clients run as; popen() gives subprocess.Popen's
    arguments for it."""

    def __init__(self, uid=None, gid=None, env=None, what="the harness's own user"):
        self.uid = uid
        self.gid = gid
        self.env = env or {}
        self.what = what

    def popen(self):
        if self.uid is None:
            return {}
        return {"user": self.uid, "group": self.gid, "extra_groups": []}

    def own(self, path):
        """Hands a folder the harness made to the user, with all it holds."""
        if self.uid is None:
            return
        for top, dirs, files in os.walk(path):
            for name in [top] + [os.path.join(top, n) for n in dirs + files]:
                os.chown(name, self.uid, self.gid, follow_symlinks=False)


def _unused_id(start=64999, stop=60000):
    for n in range(start, stop, -1):
        try:
            pwd.getpwuid(n)
            continue
        except KeyError:
            pass
        try:
            grp.getgrgid(n)
            continue
        except KeyError:
            return n
    return None


def client_user(folder, home):
    if os.geteuid() != 0:
        return ClientUser()
    wrapper = ctypes.util.find_library("nss_wrapper")
    number = _unused_id()
    if wrapper and number is not None:
        passwd = os.path.join(folder, "passwd")
        group = os.path.join(folder, "group")
        with open(passwd, "w") as f:
            f.write("root:x:0:0:root:/root:/bin/sh\n"
                    f"penlark-e2e:x:{number}:{number}:Penlark test:{home}:/bin/sh\n")
        with open(group, "w") as f:
            f.write(f"root:x:0:\npenlark-e2e:x:{number}:\n")
        for path in (passwd, group):
            os.chmod(path, 0o644)
        return ClientUser(number, number,
                          {"LD_PRELOAD": wrapper, "NSS_WRAPPER_PASSWD": passwd,
                           "NSS_WRAPPER_GROUP": group},
                          f"uid {number} through libnss-wrapper")
    try:
        nobody = pwd.getpwnam("nobody")
    except KeyError:
        raise SkipTest("running as root, mozc_server refuses root, and there is neither "
                       "libnss-wrapper nor a 'nobody' user to run it as") from None
    return ClientUser(nobody.pw_uid, nobody.pw_gid, {}, "the user nobody")


def _children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The name in parentheses may hold spaces; the parent id follows it.
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def _descendants(pid):
    result, queue = [], [pid]
    while queue:
        for child in _children(queue.pop()):
            result.append(child)
            queue.append(child)
    return result


class InputMethodSession:
    """A D-Bus session bus and fcitx5 for the X session, as the client user."""

    def __init__(self, run):
        self.run = run
        # Servers that fork away from their starter (the bus, mozc_server)
        # stay below the harness, so that close() finds and ends them.
        ctypes.CDLL(ctypes.util.find_library("c")).prctl(_PR_SET_CHILD_SUBREAPER, 1)
        self.log_path = os.path.join(run.folder, "fcitx5.log")
        self.log = open(self.log_path, "ab")

    def start(self, user, env):
        """Starts the bus and fcitx5; sets the bus address in env."""
        launch = subprocess.run(["dbus-launch", "--sh-syntax", "--exit-with-x11"], env=env,
                                capture_output=True, text=True, timeout=30, **user.popen())
        expect(launch.returncode == 0, f"dbus-launch failed ({launch.returncode}): "
                                       + launch.stderr)
        for line in launch.stdout.splitlines():
            if line.startswith("DBUS_SESSION_BUS_ADDRESS="):
                value = line.split("=", 1)[1].rstrip(";")
                env["DBUS_SESSION_BUS_ADDRESS"] = value.strip("'")
        expect("DBUS_SESSION_BUS_ADDRESS" in env, f"dbus-launch gave no address: {launch.stdout}")

        fcitx5 = subprocess.Popen(["fcitx5", "-D", "--disable", FCITX5_DISABLED], env=env,
                                  stdout=self.log, stderr=self.log, preexec_fn=_die_with_parent,
                                  **user.popen())

        def on_the_bus():
            if fcitx5.poll() is not None:
                raise AssertionError(f"fcitx5 ended with {fcitx5.returncode} (see fcitx5.log)")
            reply = subprocess.run(
                ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                 "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                 "string:org.fcitx.Fcitx5"],
                env=env, capture_output=True, text=True, timeout=10, **user.popen())
            return "boolean true" in reply.stdout or (False, reply.stdout + reply.stderr)

        wait_until("fcitx5 on the session bus", on_the_bus, 20)

    def output(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def close(self):
        # Everything below the harness but the X server and the program runs
        # (which their own run stops) was started here or forked away from it.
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


def _alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ")[-1][0] != "Z"
    except OSError:
        return False


def _reap(pid):
    try:
        os.waitpid(pid, os.WNOHANG)
    except ChildProcessError:
        pass


def _reachable_by_others(path):
    path = os.path.abspath(path)
    while True:
        if not os.stat(path).st_mode & 0o001:
            return False
        parent = os.path.dirname(path)
        if parent == path:
            return True
        path = parent


def private_folder(work):
    """A folder for the client user's home and diary: in the work folder, or,
    when another uid cannot reach that (a checkout in a private home), in
    /tmp."""
    base = work if os.geteuid() != 0 or _reachable_by_others(work) else "/tmp"
    path = tempfile.mkdtemp(prefix="penlark-ime-", dir=base)
    if os.statvfs(path).f_flag & os.ST_NOEXEC:
        shutil.rmtree(path)
        raise SkipTest(f"{base} is mounted noexec and the build tree cannot be reached by another "
                       "user, so the program cannot be run as one")
    return path


def client_env(run, private, user):
    """The environment every client of the X session starts from."""
    env = {k: v for k, v in run.x.env.items()
           if k not in ("QT_IM_MODULE", "GTK_IM_MODULE", "XMODIFIERS", "LC_ALL",
                        "DBUS_SESSION_BUS_ADDRESS", "DBUS_SESSION_BUS_PID", "SESSION_MANAGER")}
    env.update(HOME=os.path.join(private, "home"), XDG_CONFIG_HOME=os.path.join(private, "config"),
               XDG_CACHE_HOME=os.path.join(private, "cache"),
               XDG_DATA_HOME=os.path.join(private, "data"),
               XDG_RUNTIME_DIR=os.path.join(private, "runtime"), LANG="C.UTF-8",
               QT_QPA_PLATFORM="xcb")  # the test command runs under the offscreen platform
    env.update(user.env)
    return env


def prepare(private, binary):
    """The client user's folders, the fcitx5 profile, settings that skip the
    welcome screen, and a diary folder of its own holding a copy of the
    program. Gives the copy's path."""
    for sub in ("home", "cache", "data", "runtime", "config/fcitx5", "config/penlark", "Penlark"):
        os.makedirs(os.path.join(private, sub), mode=0o700, exist_ok=True)
    with open(os.path.join(private, "config", "fcitx5", "profile"), "w") as f:
        f.write(FCITX5_PROFILE)
    with open(os.path.join(private, "config", "penlark", "at.ini"), "w") as f:
        f.write("[sv]\nlog0=DONE.\n")
    return copy_program(binary, os.path.join(private, "Penlark"))


def fcitx5_remote(env, user, *flags):
    result = subprocess.run(["fcitx5-remote", *flags], env=env, capture_output=True, text=True,
                            timeout=10, **user.popen())
    return result.stdout.strip()


def highlighted(image, left, top, width, height):
    """Pixels of the rectangle in a selection colour: Mozc's conversion shows
    its segment highlighted."""
    return image.count(lambda p: p[2] > p[0] + 60 and p[2] > 120, left, top, width, height)


def run_through_mozc(args, name, act, fill=None):
    """Installs the program in a private folder, starts fcitx5 with Mozc on a
    D-Bus session of its own as the client user, and runs act(run, program,
    env, user); fill(diary folder), when given, writes entries first. Skips
    where the input method is not installed."""
    reason = missing_tools()
    if reason:
        raise SkipTest(f"{reason}, so there is no real input method to type through "
                       "(scripts/install-deps.sh installs fcitx5, fcitx5-mozc and dbus-x11)")
    work, home, prefix, binary = paths(args)
    expect(os.access(binary, os.X_OK), f"no installed program at {binary}: run install first")
    run = Run(os.path.join(work, name))
    session = InputMethodSession(run)
    private = None
    failed = True
    try:
        private = private_folder(work)
        user = client_user(private, os.path.join(private, "home"))
        program = prepare(private, binary)
        if fill is not None:
            fill(os.path.dirname(program))
        user.own(private)
        env = client_env(run, private, user)
        step(f"fcitx5 with Mozc on a D-Bus session of its own, as {user.what}")
        session.start(user, env)
        act(run, program, env, user)
        failed = False
    finally:
        session.close()
        if failed:
            print(f"--- {session.log_path}\n{session.output()}")
        run.close(failed)
        if private is not None:
            shutil.rmtree(private, ignore_errors=True)


def cmd_input_method_typing(args):
    run_through_mozc(args, "input-method", type_a_conversion)


def expect_new_entry(diary, before, title, body, what):
    """The one entry file added since `before` holds title and body."""
    added = sorted(set(diary_files.entry_names(diary)) - before)
    expect(len(added) == 1, f"expected one new entry file, found {added}")
    with open(os.path.join(diary, added[0]), "rb") as f:
        content = f.read()
    expected = diary_files.entry_bytes(title, body)
    expect(content == expected,
           f"{added[0]} holds {content.decode('cp932', errors='replace')!r}, expected "
           f"{expected.decode('cp932')!r} ({what})")


def type_over_the_defaults(run, main, env, user, diary):
    """By the keyboard alone: the window opens with the focus in the title,
    which still holds 無題; what Mozc gives there takes its place, and after
    Tab what it gives in the body takes the place of the body's default
    text."""
    step("keyboard only: Mozc on in the title as the window opens")
    before = set(diary_files.entry_names(diary))
    press_toolbar(run, main, 0)
    entry = run.x.wait_for_window(ENTRY_TITLE)
    wait_pixels(run, entry, ENTRY_FRAME + face_pixels(WRITE_FACE, False, "書く"),
                "the new entry window")
    # The keyboard follows the pointer: it rests on the window's corner, off
    # both boxes, and nothing is clicked.
    run.x.key(entry, "ctrl+space")
    wait_until("fcitx5 to switch the window to Mozc",
               lambda: fcitx5_remote(env, user, "-n") == "mozc"
               or (False, fcitx5_remote(env, user, "-n")), 5)

    step("title: nikki typed, converted with Space, confirmed with Return")
    run.x.run("xdotool", "key", "--delay", "80", *"nikki")
    run.x.run("xdotool", "key", "space")
    title_box = (103, 56, 380, 14)
    wait_until("Mozc's conversion to show in the title box",
               lambda: highlighted(run.x.view(entry), *title_box) > 20
               or (False, f"{highlighted(run.x.view(entry), *title_box)} highlighted pixels"), 5)
    run.x.run("xdotool", "key", "Return")

    step("Tab, body: sanpo typed and confirmed with Return, then Ctrl+S")
    run.x.run("xdotool", "key", "Tab")
    run.x.run("xdotool", "key", "--delay", "80", *"sanpo")
    run.x.run("xdotool", "key", "Return")
    run.x.run("xdotool", "key", "ctrl+s")
    run.x.wait_gone(entry)
    box = run.x.wait_for_new_window([main], "the save message")
    expect(box.name == SAVE_BOX_TITLE, f"the save message has the caption {box.name!r}")
    expect_new_entry(diary, before, "日記", "さんぽ",
                     "Mozc's text in place of both default texts, none of them left")
    run.x.key(box, "Return")
    run.x.wait_gone(box)


def type_a_conversion(run, program, env, user):
    diary = os.path.dirname(program)
    step("start the program with QT_IM_MODULE=fcitx")
    running = run.start(program, dict(env, QT_IM_MODULE="fcitx", XMODIFIERS="@im=fcitx"),
                        popen_args=user.popen())
    main = run.x.wait_for_window(MAIN_TITLE)
    run.x.move_away()
    wait_pixels(run, main, toolbar_pixels(hot=-1), "the main window's toolbar")
    type_over_the_defaults(run, main, env, user, diary)

    before = set(diary_files.entry_names(diary))
    press_toolbar(run, main, 0)
    entry = run.x.wait_for_window(ENTRY_TITLE)
    wait_pixels(run, entry, ENTRY_FRAME + face_pixels(WRITE_FACE, False, "書く"),
                "the new entry window")

    step("body: Mozc on, sanpo typed and left as it is")
    run.x.click(entry, 32 + 240, 132 + 120)
    run.x.run("xdotool", "key", "ctrl+a")
    run.x.run("xdotool", "key", "ctrl+space")
    wait_until("fcitx5 to switch the window to Mozc",
               lambda: fcitx5_remote(env, user, "-n") == "mozc"
               or (False, fcitx5_remote(env, user, "-n")), 5)
    run.x.run("xdotool", "key", "--delay", "80", *"sanpo")

    step("title: nikki typed and converted, the conversion left under way")
    # Moving to the title box commits the body's text (the focus moves).
    run.x.click(entry, 103 + 190, 56 + 7)
    run.x.run("xdotool", "key", "ctrl+a")
    run.x.run("xdotool", "key", "--delay", "80", *"nikki")
    run.x.run("xdotool", "key", "space")
    title_box = (103, 56, 380, 14)
    wait_until("Mozc's conversion to show in the title box",
               lambda: highlighted(run.x.view(entry), *title_box) > 20
               or (False, f"{highlighted(run.x.view(entry), *title_box)} highlighted pixels"), 5)

    step("書く with the conversion under way")
    x, y = WRITE_FACE
    run.x.move(entry, x + 31, y + 20)
    wait_pixels(run, entry, face_pixels(WRITE_FACE, True, "書く (hot)"), "書く to light up")
    run.x.click(entry, x + 31, y + 20)
    run.x.wait_gone(entry)
    box = run.x.wait_for_new_window([main], "the save message")
    expect(box.name == SAVE_BOX_TITLE, f"the save message has the caption {box.name!r}")
    expect_new_entry(diary, before, "日記", "さんぽ", "the converted title and the body's kana")
    run.x.key(box, "Return")
    run.x.wait_gone(box)

    step("close the main window")
    run.x.close_window(main)
    code = running.wait_exit(10)
    expect(code == 0, f"the program ended with {code}")
    step("typing through Mozc done")
