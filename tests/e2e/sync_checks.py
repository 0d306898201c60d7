"""One diary on two computers through Syncthing: two real Syncthing
instances on 127.0.0.1, each folder the diary of one Penlark (its own
settings and caches), changed through the program's command line and
checked byte for byte on both sides."""

import json
import os
import re
import shutil
import subprocess
import time

import diary_files
from program_run import expect, fail, paths, step
from syncthing_pair import Pair

STFOLDER_NAMES = {".stfolder", ".stignore", ".stversions"}


def syncthing_own(name):
    """Syncthing's marker, ignore list, versions and temporaries."""
    return name in STFOLDER_NAMES or (name.startswith(".syncthing.") and name.endswith(".tmp"))


class Side:
    """One computer: a diary folder and the program's own homes beside it."""

    def __init__(self, root, name, binary):
        self.name = name
        self.binary = binary
        self.folder = os.path.join(root, f"diary-{name}")
        self.home = os.path.join(root, f"home-{name}")
        os.makedirs(self.home)
        self.env = dict(os.environ, HOME=self.home, LANG="C.UTF-8", LC_ALL="C.UTF-8",
                        XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        XDG_CACHE_HOME=os.path.join(self.home, "cache"),
                        XDG_DATA_HOME=os.path.join(self.home, "data"))
        self.env.pop("PENLARK_DIARY", None)

    def run(self, *args, stdin=None, check=True):
        done = subprocess.run([self.binary, "--diary", self.folder, *args], env=self.env,
                              input=stdin, capture_output=True, timeout=60)
        if check and done.returncode != 0:
            fail(f"{self.name}: penlark {' '.join(args)} gave {done.returncode}: "
                 f"{done.stderr.decode('utf-8', 'replace')}")
        return done

    def new(self, title, body):
        out = self.run("new", "--title", title, "--", body).stdout.decode()
        found = re.search(r"（(\d{14}\.drf)）", out)
        expect(found, f"{self.name}: new named no file: {out!r}")
        return found.group(1)

    def titles(self):
        """The list as the command line gives it, newest first: (name, title)."""
        return [(e["name"], e["title"]) for e in json.loads(self.run("list", "--json").stdout)]

    def conflicts(self):
        return json.loads(self.run("conflicts", "--json").stdout)

    def files(self):
        """Every file of the folder but Syncthing's own, by its path inside,
        with its bytes."""
        found = {}
        for top, dirs, names in os.walk(self.folder):
            rel = os.path.relpath(top, self.folder)
            if rel == ".":
                dirs[:] = [d for d in dirs if not syncthing_own(d)]
            for name in names:
                if syncthing_own(name):
                    continue
                path = os.path.join(top, name)
                with open(path, "rb") as f:
                    found[os.path.normpath(os.path.join(rel, name))] = f.read()
        return found

    def write(self, name, title, body, mtime=None):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as f:
            f.write(diary_files.entry_bytes(title, body))
        if mtime is not None:
            os.utime(path, (mtime, mtime))


def same_on_both(a, b, what):
    fa, fb = a.files(), b.files()
    if fa != fb:
        only_a = sorted(set(fa) - set(fb))
        only_b = sorted(set(fb) - set(fa))
        differ = sorted(n for n in set(fa) & set(fb) if fa[n] != fb[n])
        fail(f"{what}: the folders differ: only on a {only_a}, only on b {only_b}, "
             f"differing {differ}")
    return fa


def check_arrivals(pair, a, b):
    step("entries written on either side arrive on the other")
    from_a = a.new("a から", "一台目で書いた。")
    time.sleep(1.1)  # two names: saving in one second is checked below
    from_b = b.new("b から", "二台目で書いた。")
    pair.wait_settled("both entries carried over", lambda: a.files() == b.files())
    files = same_on_both(a, b, "after the arrivals")
    expect(files[from_a] == diary_files.entry_bytes("a から", "一台目で書いた。"),
           "a's entry arrived changed")
    expect(files[from_b] == diary_files.entry_bytes("b から", "二台目で書いた。"),
           "b's entry arrived changed")
    for side in (a, b):
        listed = side.titles()
        for name, title in ((from_a, "a から"), (from_b, "b から")):
            expect((name, title) in listed, f"{side.name}'s list lacks {title}: {listed}")
    return from_a


def check_conflict_shown_once(pair, a, b, name):
    """The same entry changed on both sides while the link is down: both
    sides end with the entry and one copy, the same bytes; the list shows
    the entry once, and conflicts names the copy and the computer it came
    from."""
    step("the same entry edited on both sides while the link is paused")
    pair.pause()
    now = time.time()
    a.write(name, "a の版", "一台目で直した。", mtime=now - 60)
    b.write(name, "b の版", "二台目で直した。", mtime=now - 30)
    pair.resume()
    pair.wait_settled("the edits carried over", lambda: a.files() == b.files())
    files = same_on_both(a, b, "after the conflict")
    stem = name[:-len(".drf")]
    copies = sorted(n for n in files if n.startswith(stem + ".sync-conflict-"))
    expect(len(copies) == 1, f"expected one conflict copy of {name}, found {copies}")
    # Syncthing keeps the newer text under the name, the older in the copy,
    # named by the computer whose change took the name.
    expect(files[name] == diary_files.entry_bytes("b の版", "二台目で直した。"),
           "the newer text is not under the entry's name")
    expect(files[copies[0]] == diary_files.entry_bytes("a の版", "一台目で直した。"),
           "the older text is not in the copy")
    for side in (a, b):
        listed = side.titles()
        expect([n for n, _ in listed].count(name) == 1 and
               not any(".sync-conflict-" in n for n, _ in listed),
               f"{side.name}'s list does not show the entry once: {listed}")
        conflicts = side.conflicts()
        expect(len(conflicts) == 1 and conflicts[0]["name"] == name,
               f"{side.name}: conflicts gives {conflicts}")
        copy = conflicts[0]["copies"][0]
        expect(copy["name"] == copies[0] and copy["tool"] == "syncthing"
               and copy["computer"] == pair.b.device_id[:7],
               f"{side.name}: the copy is named {copy}")
    return copies[0]


def check_one_second(pair, a, b):
    """Two computers saving in the same second give the same name: the
    collision is a conflict like any other, and neither text is lost."""
    step("two computers write one name in one second")
    pair.pause()
    name = time.strftime("%Y%m%d%H%M%S", time.localtime(time.time() - 3600)) + ".drf"
    a.write(name, "a の同じ秒", "一台目。")
    b.write(name, "b の同じ秒", "二台目。")
    pair.resume()
    pair.wait_settled("the collision carried over", lambda: a.files() == b.files())
    files = same_on_both(a, b, "after the collision")
    texts = {files[n] for n in files if n == name or n.startswith(name[:-4] + ".sync-conflict-")}
    expect(texts == {diary_files.entry_bytes("a の同じ秒", "一台目。"),
                     diary_files.entry_bytes("b の同じ秒", "二台目。")},
           "a text of the two saved in one second is lost")
    for side in (a, b):
        expect([n for n, _ in side.titles()].count(name) == 1,
               f"{side.name} does not list {name} once")
        expect(any(c["name"] == name for c in side.conflicts()),
               f"{side.name}: conflicts does not name {name}")
    return name


def check_own_files_ignored(a):
    """Syncthing's own files and its temporaries never show."""
    step("Syncthing's own files never show as entries")
    for extra in (".syncthing.20300101000000.drf.tmp", "20300101000000.drf.part",
                  ".~lock.20300101000000.drf#"):
        with open(os.path.join(a.folder, extra), "wb") as f:
            f.write(b"half")
    listed = [n for n, _ in a.titles()]
    expect(not any(n.startswith(".") or n.endswith(".part") or "20300101" in n for n in listed),
           f"a sync tool's file is listed: {listed}")
    for extra in (".syncthing.20300101000000.drf.tmp", "20300101000000.drf.part",
                  ".~lock.20300101000000.drf#"):
        os.unlink(os.path.join(a.folder, extra))


def cmd_sync(args):
    work = os.path.abspath(args.work)
    binary = args.binary or paths(args)[3]
    expect(os.access(binary, os.X_OK), f"no program at {binary}: run install first")
    root = os.path.join(work, "sync")
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    a = Side(root, "a", binary)
    b = Side(root, "b", binary)
    started = time.monotonic()
    with Pair(root, a.folder, b.folder) as pair:
        name = check_arrivals(pair, a, b)
        check_conflict_shown_once(pair, a, b, name)
        check_one_second(pair, a, b)
        check_own_files_ignored(a)
    step(f"done in {time.monotonic() - started:.0f} s")
