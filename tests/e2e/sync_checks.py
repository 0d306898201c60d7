"""One diary on two computers through Syncthing: two real Syncthing
instances on 127.0.0.1, each folder the diary of one Penlark (its own
settings and caches), changed through the program's command line and
checked byte for byte on both sides."""

import json
import os
import random
import re
import shutil
import subprocess
import time

import diary_files
from edit_search import skip_intro
from live_checks import date_mask
from program_run import Run, copy_program, expect, fail, paths, step
from syncthing_pair import Pair
from window_checks import CARD_HEIGHT, LIST_X, LIST_Y, MAIN_TITLE
from x11_session import wait_until

BADGE = (200, 100, 100)  # the conflict badge on a card, right of its info line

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
        self.env.pop("VISUAL", None)
        # The editor `edit` runs: it puts the text of self.text_path in place.
        self.text_path = os.path.join(self.home, "edited.txt")
        editor = os.path.join(self.home, "editor.sh")
        with open(editor, "w") as f:
            f.write(f'#!/bin/sh\ncp "{self.text_path}" "$1"\n')
        os.chmod(editor, 0o755)
        self.env["EDITOR"] = editor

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

    def edit(self, name, title, body, gone_meanwhile_ok=False):
        """Edits the entry through `penlark edit`, as a user in an editor;
        gives the name the text took (another when the entry changed
        meanwhile), None when the entry was gone (see `unless_gone`)."""
        with open(self.text_path, "w", encoding="utf-8") as f:
            f.write(title + "\n" + body + "\n")
        done = self.unless_gone(name, "edit", name) if gone_meanwhile_ok else self.run("edit", name)
        if done is None:
            return None
        found = re.search(r"新しい日記 (\d{14}\.drf)", done.stdout.decode())
        return found.group(1) if found else name

    def delete(self, name, gone_meanwhile_ok=False):
        if gone_meanwhile_ok:
            return self.unless_gone(name, "delete", name) is not None
        self.run("delete", name)
        return True

    def unless_gone(self, name, *args):
        """Runs a command on one entry while the link is live: Syncthing may
        take the entry away (a delete from the other side) or put the other
        side's text in its place between the list and the command. Only
        those refusals are accepted (the first only when the file really is
        gone); gives None then."""
        done = self.run(*args, check=False)
        if done.returncode == 0:
            return done
        said = done.stderr.decode("utf-8", "replace")
        if f"「{name}」に当たる日記がありません" in said and not os.path.exists(
                os.path.join(self.folder, name)):
            return None
        if "この日記は表示された後にほかのプログラムで変更されています" in said:
            return None
        fail(f"{self.name}: penlark {' '.join(args)} gave {done.returncode}: {said}")

    def history(self, name):
        return json.loads(self.run("history", name, "--json").stdout)

    def deleted(self):
        return json.loads(self.run("history", "--deleted", "--json").stdout)

    def restore(self, name, version):
        self.run("restore", name, version)

    def resolve(self, name, keep, copy=None):
        self.run("resolve", name, "--keep", keep, *(["--copy", copy] if copy else []))

    def texts(self):
        """Every text the folder keeps: its entries and the history's
        versions, as bytes."""
        return set(self.files().values())

    def titles(self):
        """The list as the command line gives it, newest first: (name, title)."""
        return [(e["name"], e["title"]) for e in json.loads(self.run("list", "--json").stdout)]

    def conflicts(self):
        return json.loads(self.run("conflicts", "--json").stdout)

    def files(self):
        """Every file of the folder but Syncthing's own and the program's
        (kept out of the sync by .stignore), by its path inside, with its
        bytes."""
        found = {}
        for top, dirs, names in os.walk(self.folder):
            rel = os.path.relpath(top, self.folder)
            if rel == ".":
                dirs[:] = [d for d in dirs if not syncthing_own(d) and d not in ("share", "lib")]
            for name in names:
                if syncthing_own(name) or (rel == "." and name == "penlark"):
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


def make_conflict(pair, a, b, title):
    """An entry made on a and carried to b, then edited on both sides while
    the link is down (b later, so its text keeps the name); gives the
    entry's name, a's text and b's text."""
    name = a.new(title, "最初の文章。")
    pair.wait_settled(f"{title} carried over", lambda: a.files() == b.files())
    pair.pause()
    a.edit(name, title + " a", "一台目で直した。")
    time.sleep(1.1)  # b's text is the newer one
    b.edit(name, title + " b", "二台目で直した。")
    pair.resume()
    pair.wait_settled(f"the edits of {title} carried over", lambda: a.files() == b.files())
    return (name, diary_files.entry_bytes(title + " a", "一台目で直した。"),
            diary_files.entry_bytes(title + " b", "二台目で直した。"))


def version_texts(side, name):
    """The bytes of every version of an entry that side's history lists."""
    folder = os.path.join(side.folder, ".penlark-history", name)
    texts = []
    for version in side.history(name):
        with open(os.path.join(folder, version["id"] + ".drf"), "rb") as f:
            texts.append(f.read())
    return texts


def check_resolutions(pair, a, b):
    """Each of the three choices, made on a: the text kept is the entry on
    both sides, the other in the entry's history on both sides (both keeps
    every text as an entry)."""
    step("the conflicts so far resolved, keeping both texts")
    for conflict in a.conflicts():
        for copy in conflict["copies"]:
            a.resolve(conflict["name"], "both", copy["name"])
    pair.wait_settled("the resolutions carried over", lambda: a.files() == b.files())
    for keep in ("entry", "copy", "both"):
        step(f"a conflict resolved with --keep {keep}")
        name, text_a, text_b = make_conflict(pair, a, b, f"競合 {keep}")
        a.resolve(name, keep)
        pair.wait_settled(f"the resolution ({keep}) carried over", lambda: a.files() == b.files())
        files = same_on_both(a, b, f"after --keep {keep}")
        expect(not any(".sync-conflict-" in n for n in files), f"a copy is left after {keep}")
        for side in (a, b):
            expect(side.conflicts() == [], f"{side.name} still shows a conflict after {keep}")
            versions = version_texts(side, name)
            if keep == "entry":
                expect(files[name] == text_b, "--keep entry did not keep the entry's text")
                expect(text_a in versions, f"{side.name}: the copy's text is not in the history")
            elif keep == "copy":
                expect(files[name] == text_a, "--keep copy did not make the copy's text the entry")
                expect(text_b in versions, f"{side.name}: the entry's text is not in the history")
            else:
                after = [n for n, _ in side.titles() if n > name]
                expect(files[name] == text_b, "--keep both changed the entry")
                expect(after and files[min(after)] == text_a,
                       f"{side.name}: the copy's text is not the entry after {name}: {after}")


def check_delete_undone(pair, a, b):
    step("an entry deleted on one side comes back from the history on the other")
    name = a.new("消して戻す", "消される文章。")
    text = diary_files.entry_bytes("消して戻す", "消される文章。")
    pair.wait_settled("the entry carried over", lambda: a.files() == b.files())
    a.delete(name)
    pair.wait_settled("the delete carried over", lambda: a.files() == b.files())
    expect(name not in dict(b.titles()), "the deleted entry is still listed on b")
    gone = [d for d in b.deleted() if d["name"] == name]
    expect(gone, f"b's history does not know the deleted {name}")
    b.restore(name, gone[0]["id"])
    pair.wait_settled("the restored entry carried over", lambda: a.files() == b.files())
    files = same_on_both(a, b, "after the restore")
    expect(files.get(name) == text, "the restored entry is not the deleted text")
    expect(name in dict(a.titles()), "the restored entry is not listed on a")


def check_random_run(pair, a, b, operations=300, seed=None):
    """Random writes, edits and deletes on both sides, the link paused and
    resumed now and then; once every conflict is resolved and both sides
    are complete, every text ever saved on either side is an entry or a
    version on both, byte for byte."""
    seed = seed if seed is not None else int(time.time())
    step(f"{operations} random writes, edits and deletes (seed {seed})")
    rng = random.Random(seed)
    saved = set()
    paused = False
    gone = 0  # entries the other side changed between the list and the command
    for i in range(operations):
        if i % 50 == 25:
            if paused:
                pair.resume()
            else:
                pair.pause()
            paused = not paused
        side = rng.choice((a, b))
        names = [n for n, _ in side.titles() if ".sync-conflict-" not in n]
        choice = rng.random()
        title = f"乱 {i} {side.name}"
        body = f"{i} 番目の文章。\n" + "あ" * rng.randint(0, 40)
        if not names or choice < 0.45:
            side.new(title, body)
        elif choice < 0.8:
            if side.edit(rng.choice(names), title, body, gone_meanwhile_ok=True) is None:
                gone += 1
                continue
        else:
            if not side.delete(rng.choice(names), gone_meanwhile_ok=True):
                gone += 1
            continue
        saved.add(diary_files.entry_bytes(title, body))
        if rng.random() < 0.05:
            time.sleep(rng.uniform(0.2, 1.5))
    if paused:
        pair.resume()
    pair.wait_settled("the random run carried over", lambda: a.files() == b.files(), timeout=150)
    resolved = 0
    for _ in range(5):
        conflicts = a.conflicts()
        if not conflicts:
            break
        step(f"resolving the {sum(len(c['copies']) for c in conflicts)} conflict copies left")
        for conflict in conflicts:
            for copy in conflict["copies"]:
                keep = rng.choice(("entry", "copy", "both")) if conflict["exists"] else "copy"
                a.resolve(conflict["name"], keep, copy["name"])
                resolved += 1
        pair.wait_settled("the resolutions carried over", lambda: a.files() == b.files(),
                          timeout=150)
    for side in (a, b):
        expect(side.conflicts() == [], f"{side.name} still shows conflicts")
    same_on_both(a, b, "after the random run")
    step(f"{len(saved)} texts saved, {resolved} conflicts resolved, "
         f"{gone} entries changed by the other side before the command reached them")
    for side in (a, b):
        missing = saved - side.texts()
        expect(not missing, f"{side.name} lost {len(missing)} of {len(saved)} texts, e.g. "
               f"{sorted(missing)[0].decode('cp932')!r}" if missing else "")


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


def top_card(image):
    """The picture of the list's first card (its title tells entries of one
    minute apart)."""
    return image.crop(LIST_X, LIST_Y, 200, CARD_HEIGHT).data


def badge_in_row(image, row):
    return image.pixel(LIST_X + 183, LIST_Y + CARD_HEIGHT * row + 56) == BADGE


def check_window_follows(pair, a, b, root):
    """b's diary open in the program's window (the program in the folder,
    kept out of the sync by .stignore): an entry written on a shows at the
    top of b's list once it arrives, with the pointer elsewhere; a conflict
    shows as the badge on its card, and goes once it is resolved on a."""
    step("b's window follows what arrives through Syncthing")
    run = Run(os.path.join(root, "window-b"), diary=b.folder)
    skip_intro(run)
    failed = True
    try:
        program = run.start(os.path.join(b.folder, "penlark"))
        main = run.x.wait_for_window(MAIN_TITLE)
        run.x.move_away()
        first = wait_until("b's window shows its list",
                           lambda: (lambda i: i if any(date_mask(i, 0)) else False)(
                               run.x.view(main)), 20)
        before = top_card(first)
        name = a.new("窓で見る", "一台目から。")
        wait_until(f"{name} arrives in b's folder",
                   lambda: os.path.exists(os.path.join(b.folder, name)), 60, interval=0.02)
        arrived = time.monotonic()
        wait_until("the arrived entry at the top of b's list",
                   lambda: top_card(run.x.view(main)) != before, 5, interval=0.02)
        step(f"shown {time.monotonic() - arrived:.2f} s after it arrived")
        expect(not badge_in_row(run.x.view(main), 0), "a card without a copy has the badge")
        conflicted, _, _ = make_conflict(pair, a, b, "窓の競合")
        wait_until("the badge on the conflicting card in b's window",
                   lambda: badge_in_row(run.x.view(main), 0), 10, interval=0.05)
        a.resolve(conflicted, "entry")
        pair.wait_settled("the resolution carried over", lambda: a.files() == b.files())
        wait_until("the badge gone from b's window once resolved",
                   lambda: not badge_in_row(run.x.view(main), 0), 10, interval=0.05)
        run.x.close_window(main)
        expect(program.wait_exit(10) == 0, "b's program did not end with 0")
        failed = False
    finally:
        run.close(failed)


def cmd_sync(args):
    work = os.path.abspath(args.work)
    binary = args.binary or paths(args)[3]
    expect(os.access(binary, os.X_OK), f"no program at {binary}: run install first")
    root = os.path.join(work, "sync")
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    a = Side(root, "a", binary)
    b = Side(root, "b", binary)
    # b's folder holds the program for its window, as a diary does; each
    # computer keeps its own, as the README says.
    for side in (a, b):
        os.makedirs(side.folder)
        with open(os.path.join(side.folder, ".stignore"), "w") as f:
            f.write("/penlark\n/lib\n/share\n/*.html\n")
    copy_program(binary, b.folder)
    started = time.monotonic()
    with Pair(root, a.folder, b.folder) as pair:
        name = check_arrivals(pair, a, b)
        check_conflict_shown_once(pair, a, b, name)
        check_one_second(pair, a, b)
        check_own_files_ignored(a)
        check_resolutions(pair, a, b)
        check_delete_undone(pair, a, b)
        check_window_follows(pair, a, b, root)
        check_random_run(pair, a, b)
    step(f"done in {time.monotonic() - started:.0f} s")
