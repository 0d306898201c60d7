#!/usr/bin/env python3
"""End-to-end tests of the installed Penlark under a private X server.

Subcommands:
  install         install the program the way the README's run command does
                  (scripts/run.sh with PENLARK_NO_START=1) into <work>/home
  installed-tree  check what the install put into the prefix
  input-methods   check that the Qt 6 input-method plugins are installed
  road            drive the installed program through the life of an entry
  input-method-typing
                  type through fcitx5 with Mozc, a conversion under way at the save
  edit-search     edit an entry, search the diary, undo a delete
  screenshots     take the README's screenshots of the windows
  browser         export two diaries and read the pages in headless Chromium
  web-page        write the web page of a diary of markup, scripts and many
                  lines (Ctrl+Shift+E) and read it in headless Chromium
  desktop         the program under openbox with a qt6ct colour scheme and a
                  screen scale, driven by the keyboard alone
  live-folder     under openbox: the search box keeps every key through three
                  rounds of searches; the list and the preview follow another
                  program's changes to the folder with the pointer elsewhere
  live-search-mozc
                  a Japanese word typed through fcitx5 with Mozc narrows the list
  package         build the Debian package, check it with lintian, install and
                  purge it in a throwaway root, and write an entry with the
                  unpacked program into its per-user diary
  tags-window     Ctrl+T lists the tags and searches the chosen one; Ctrl+I
                  opens 統計
  accessibility   a real AT-SPI client (pyatspi, at-spi2-core's registry on a
                  D-Bus session of its own) reads the list, selects an entry and
                  writes a new one through the entry window's accessible parts
  calendar        the calendar, この日, and an entry saved for another day
  lock-window     an encrypted diary: the passphrase window, its titles, Ctrl+L
                  showing dates only, Ctrl+U asking again
  pictures        a picture chosen in 写真を添える (Ctrl+Shift+I), saved beside
                  its entry, its card's mark, its thumbnail and full size
  sync            one diary on two computers: two Syncthing instances on
                  127.0.0.1 carry entries, conflicts and their resolution

Every subcommand exits non-zero on the first failed check, naming it; the
road and the screenshots leave the last screen as failure.png in their
work folder. A check that cannot run on this machine says why and exits
with 77 (skipped).
"""

import argparse
import os
import signal
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import accessibility_checks  # noqa: E402
import edit_search  # noqa: E402
import facts_checks  # noqa: E402
import input_method  # noqa: E402
import browser_checks  # noqa: E402
import calendar_checks  # noqa: E402
import desktop_checks  # noqa: E402
import install_checks  # noqa: E402
import live_checks  # noqa: E402
import lock_checks  # noqa: E402
import package_checks  # noqa: E402
import picture_checks  # noqa: E402
import road  # noqa: E402
import web_page_checks  # noqa: E402
import screenshots  # noqa: E402
import sync_checks  # noqa: E402
from program_run import SkipTest  # noqa: E402
from x11_session import TimeoutFailure  # noqa: E402

SKIPPED = 77


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=["install", "installed-tree", "input-methods",
                                            "road", "input-method-typing", "edit-search",
                                            "screenshots", "browser", "web-page", "desktop",
                                            "live-folder", "live-search-mozc", "package",
                                            "tags-window", "accessibility",
                                            "calendar", "lock-window", "sync",
                                            "pictures"])
    parser.add_argument("--source", default=os.path.join(os.path.dirname(__file__), "..", ".."),
                        help="the source tree (default: this file's tree)")
    parser.add_argument("--work", required=True, help="folder for the install and the runs")
    parser.add_argument("--out", help="screenshots, desktop, pictures: folder for the PNG files")
    parser.add_argument("--palette", choices=["dark", "light"], default="dark",
                        help="desktop: qt6ct's darker scheme, or the toolkit's own palette")
    parser.add_argument("--scale", default="2", help="desktop: QT_SCALE_FACTOR (default 2)")
    parser.add_argument("--diary", help="screenshots, desktop: diary folder to create and run in "
                                        "(removed afterwards; default: under --work)")
    parser.add_argument("--binary", help="sync: the program to run (default: the installed one)")
    args = parser.parse_args()
    # ctest ends a test that runs too long with SIGTERM: tidy up all the same.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    command = {"install": install_checks.cmd_install,
               "installed-tree": install_checks.cmd_installed_tree,
               "input-methods": install_checks.cmd_input_methods,
               "road": road.cmd_road,
               "input-method-typing": input_method.cmd_input_method_typing,
               "edit-search": edit_search.cmd_edit_search,
               "screenshots": screenshots.cmd_screenshots,
               "browser": browser_checks.cmd_browser,
               "web-page": web_page_checks.cmd_web_page,
               "desktop": desktop_checks.cmd_desktop,
               "live-folder": live_checks.cmd_live_folder,
               "live-search-mozc": live_checks.cmd_live_search_mozc,
               "package": package_checks.cmd_package,
               "tags-window": facts_checks.cmd_tags_window,
               "accessibility": accessibility_checks.cmd_accessibility,
               "calendar": calendar_checks.cmd_calendar,
               "lock-window": lock_checks.cmd_lock_window,
               "sync": sync_checks.cmd_sync,
               "pictures": picture_checks.cmd_pictures}[args.command]
    try:
        command(args)
    except (AssertionError, TimeoutFailure) as e:
        print(f"FAILED: {e}", file=sys.stderr)
        return 1
    except SkipTest as e:
        print(f"SKIPPED: {e}")
        return SKIPPED
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
