#!/usr/bin/env python3
"""The program as terminal users meet it: its manual page and shell
completions name everything --help names, the completions offer the diary's
entries for show, and list and search page through $PAGER on a terminal only
when the output is longer than the screen."""
import argparse
import fcntl
import os
import pty
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

ARGS = None
ENV = {"LC_ALL": "C.UTF-8", "PATH": os.environ.get("PATH", "/usr/bin:/bin")}


def source(*parts):
    return os.path.join(ARGS.source, *parts)


def run(*args, **kw):
    return subprocess.run([ARGS.program, *args], capture_output=True, text=True, env=ENV, **kw)


def help_names():
    """Commands, options and the words of --format and --from as --help
    names them."""
    text = run("--help").stdout
    # jrnl's own options, named where --help says what to run on jrnl's side.
    text = re.sub(r"\(古い版は --export json\)", "", text)
    text = re.sub(r"jrnl(?: --[a-z-]+(?: [^\s、。()]+)?)+", "", text)
    commands = list(dict.fromkeys(re.findall(r"^  ([a-z]+) ", text, re.M)))
    options = set(re.findall(r"(?<![\w-])(--?[a-z][a-z-]*)", text))
    words = set()
    for choice in re.findall(r"(?:--format|--from) ([a-z|-]+\|[a-z-]+)", text):
        words.update(choice.split("|"))
    return commands, options, words


def choices(option):
    """The words --help gives for option (--format, or import's --from)."""
    text = run("--help").stdout
    found = re.search(option + r" ([a-z|-]+\|[a-z-]+)", text)
    return set(found.group(1).split("|"))


class Diary:
    """A diary folder of its own with entries written by the program."""

    def __init__(self, titles):
        self.dir = tempfile.mkdtemp(prefix="penlark-terminal-")
        self.folder = os.path.join(self.dir, "diary")
        os.mkdir(self.folder)
        env = dict(ENV, XDG_CONFIG_HOME=os.path.join(self.dir, "config"))
        for title in titles:
            subprocess.run([ARGS.program, "--diary", self.folder, "new", "--title", title, "x"],
                           check=True, capture_output=True, env=env)
            time.sleep(0)  # names come from the save time; the next free second is taken
        self.names = sorted(n for n in os.listdir(self.folder) if n.endswith(".drf"))

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class ManualTest(unittest.TestCase):
    def test_names_every_command_option_and_format_of_help(self):
        commands, options, words = help_names()
        self.assertIn("list", commands)
        self.assertIn("--diary", options)
        rendered = subprocess.run(["man", "-l", "-P", "cat", source("shell/desktop/penlark.1")],
                                  capture_output=True, text=True,
                                  env=dict(ENV, MANWIDTH="80")).stdout
        self.assertIn("penlark", rendered)
        for name in [*commands, *options, *words]:
            if name == "help":
                continue  # "penlark help" is --help's other name
            self.assertIn(name, rendered, f"the manual page does not name {name}")

    def test_renders_without_warnings(self):
        result = subprocess.run(["groff", "-k", "-man", "-Tutf8", "-ww", "-z",
                                 source("shell/desktop/penlark.1")],
                                capture_output=True, text=True, env=ENV)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, "")


class BashCompletionTest(unittest.TestCase):
    def complete(self, *words):
        """COMPREPLY of the completion for the words, the last one being
        completed."""
        script = ('source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _penlark; '
                  'printf "%s\\n" "${COMPREPLY[@]}"')
        result = subprocess.run(["bash", "-c", script, "bash",
                                 source("shell/desktop/completions/penlark"), ARGS.program, *words],
                                capture_output=True, text=True, env=ENV, check=True)
        return [line for line in result.stdout.splitlines() if line]

    def test_commands_options_and_formats(self):
        commands, options, words = help_names()
        self.assertEqual(sorted(self.complete("")), sorted([*commands, "help"]))
        self.assertEqual(self.complete("se"), ["search"])
        self.assertEqual(set(self.complete("export", "--format", "")), choices("--format"))
        self.assertEqual(set(self.complete("import", "--from", "")), choices("--from"))
        offered = set(self.complete("-"))
        for command in commands:
            offered |= set(self.complete(command, "-"))
        self.assertEqual(offered, options)

    def test_show_offers_the_diarys_entries_and_days(self):
        diary = Diary(["晴れ", "雨"])
        try:
            offered = self.complete("--diary", diary.folder, "show", "")
            days = {name[:8] for name in diary.names}
            self.assertEqual(sorted(offered), sorted(set(diary.names) | days))
            self.assertEqual(self.complete("--diary", diary.folder, "show", diary.names[0][:12]),
                             sorted({diary.names[0]} |
                                    {n for n in diary.names if n.startswith(diary.names[0][:12])}))
        finally:
            diary.close()


class ZshCompletionTest(unittest.TestCase):
    """zsh itself, interactive on a terminal, completing a typed line with
    the completion function loaded by compinit."""

    def listing(self, line):
        """The words zsh lists for line (Tab twice)."""
        bin_dir = tempfile.mkdtemp(prefix="penlark-zsh-")
        os.symlink(os.path.abspath(ARGS.program), os.path.join(bin_dir, "penlark"))
        master, slave = pty.openpty()
        env = dict(ENV, PATH=f"{bin_dir}:{ENV['PATH']}", TERM="dumb", HOME=bin_dir,
                   ZDOTDIR=bin_dir, XDG_CONFIG_HOME=os.path.join(bin_dir, "config"))
        zsh = subprocess.Popen(["zsh", "-f", "-i"], stdin=slave, stdout=slave, stderr=slave,
                               env=env)
        os.close(slave)

        def read(seconds):
            out = b""
            end = time.monotonic() + seconds
            while time.monotonic() < end:
                ready, _, _ = select.select([master], [], [], 0.1)
                if ready:
                    try:
                        out += os.read(master, 65536)
                    except OSError:
                        break
            return out.decode("utf-8", "replace")

        try:
            completions = source("shell/desktop/completions")
            os.write(master, (f"fpath=('{completions}' $fpath); autoload -Uz compinit; "
                              "compinit -u -D; zstyle ':completion:*' list-prompt ''; "
                              "PS1='> '\n").encode())
            read(1.5)
            os.write(master, (line + "\t\t").encode())
            shown = read(2.5)
        finally:
            zsh.kill()
            zsh.wait(10)
            os.close(master)
            shutil.rmtree(bin_dir, ignore_errors=True)
        # The lines between the typed line and the prompt drawn again.
        words = set()
        for row in shown.replace("\r", "").split("\n")[1:]:
            if row.startswith("> "):
                break
            words.update(w for w in row.split() if not w.startswith("--"))
        return words

    def test_commands_formats_sources_and_entries(self):
        if shutil.which("zsh") is None:
            self.skipTest("zsh is not installed (scripts/install-deps.sh --tests installs it)")
        commands, _, _ = help_names()
        listed = self.listing("penlark ")
        for command in commands:
            self.assertIn(command, listed)
        self.assertEqual(self.listing("penlark export --format "), choices("--format"))
        self.assertEqual(self.listing("penlark import --from "), choices("--from"))
        diary = Diary(["晴れ", "雨"])
        try:
            offered = self.listing(f"penlark --diary {diary.folder} show ")
            self.assertEqual(offered, set(diary.names) | {n[:8] for n in diary.names})
        finally:
            diary.close()


def on_terminal(args, env, rows=10, columns=80):
    """Runs the program with its standard output on a terminal of that size;
    gives its exit status and what the terminal showed."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    process = subprocess.Popen([ARGS.program, *args], stdin=subprocess.DEVNULL, stdout=slave,
                               stderr=subprocess.PIPE, env=env)
    os.close(slave)
    shown = b""
    while True:
        ready, _, _ = select.select([master], [], [], 30)
        if not ready:
            process.kill()
            raise AssertionError("the program did not finish")
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    os.close(master)
    errors = process.stderr.read()
    process.stderr.close()
    status = process.wait(30)
    if status != 0:
        print(errors.decode("utf-8", "replace"), file=sys.stderr)
    return status, shown.decode("utf-8", "replace").replace("\r\n", "\n")


class PagerTest(unittest.TestCase):
    def setUp(self):
        self.diary = Diary([f"日記{i}" for i in range(1, 13)])
        self.paged = os.path.join(self.diary.dir, "paged")
        self.env = dict(ENV, XDG_CONFIG_HOME=os.path.join(self.diary.dir, "config"),
                        PAGER=f"cat > '{self.paged}'")

    def tearDown(self):
        self.diary.close()

    def test_output_longer_than_the_screen_goes_through_the_pager(self):
        listing = run("--diary", self.diary.folder, "list").stdout
        self.assertEqual(len(listing.splitlines()), 12)
        for command in (["list"], ["search", "日記"]):
            with self.subTest(command=command[0]):
                status, shown = on_terminal(["--diary", self.diary.folder, *command], self.env)
                self.assertEqual(status, 0)
                with open(self.paged, encoding="utf-8") as f:
                    self.assertEqual(f.read(), listing)
                self.assertNotIn("日記1", shown)
                os.remove(self.paged)

    def test_output_that_fits_goes_straight_to_the_terminal(self):
        # 12 lines and the prompt fit on 13 rows; 12 rows do not.
        status, shown = on_terminal(["--diary", self.diary.folder, "list"], self.env, rows=13)
        self.assertEqual(status, 0)
        self.assertFalse(os.path.exists(self.paged))
        self.assertEqual(shown, run("--diary", self.diary.folder, "list").stdout)
        on_terminal(["--diary", self.diary.folder, "list"], self.env, rows=12)
        self.assertTrue(os.path.exists(self.paged))

    def test_never_when_piped_or_turned_off(self):
        piped = subprocess.run([ARGS.program, "--diary", self.diary.folder, "list"],
                               capture_output=True, text=True, env=self.env)
        self.assertEqual(len(piped.stdout.splitlines()), 12)
        self.assertFalse(os.path.exists(self.paged))
        for off in ("", "cat"):
            with self.subTest(pager=off):
                status, shown = on_terminal(["--diary", self.diary.folder, "list"],
                                            dict(self.env, PAGER=off))
                self.assertEqual(len(shown.splitlines()), 12)
                self.assertFalse(os.path.exists(self.paged))
        # Other commands never page.
        status, shown = on_terminal(["--diary", self.diary.folder, "--help"], self.env, rows=5)
        self.assertIn("使い方", shown)
        self.assertFalse(os.path.exists(self.paged))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--source", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])
