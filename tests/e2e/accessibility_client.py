#!/usr/bin/python3
"""A screen reader's side of the accessibility check: a real AT-SPI client
(pyatspi) on the session bus it is given, walking the running program's
tree as Orca does. It reads the list and the selected entry, presses
日記を書く through its action, sets the title of the entry window through the
editable text interface, presses 書く and the message box's button, and
prints what it read as one JSON object on the last line of its output.

Run by accessibility_checks.py with a Python that has pyatspi (Debian's
python3-pyatspi is for /usr/bin/python3).

usage: accessibility_client.py <entry to select> <title to write>
"""

import json
import sys
import time

import pyatspi
from gi.repository import GLib

TIMEOUT = 20


def wait_for(what, probe, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            found = probe()
        except Exception as e:  # an object may go away while it is read
            found, last = None, e
        if found:
            return found
        time.sleep(0.1)
    sys.exit(f"FAILED: no {what} within {timeout} s" + (f" ({last})" if last else ""))


def children(accessible):
    return [c for c in accessible if c is not None]


def find(root, role, name=None):
    """The first object below root, depth first, with the role (and name)."""
    for child in children(root):
        if child.getRole() == role and (name is None or child.name == name):
            return child
        found = find(child, role, name)
        if found is not None:
            return found
    return None


def application():
    def probe():
        desktop = pyatspi.Registry.getDesktop(0)
        return next((a for a in children(desktop) if a.name == "penlark"), None)
    return wait_for("application named penlark on the accessibility bus", probe)


def window(app, name):
    return wait_for(f"window {name!r}",
                    lambda: next((w for w in children(app) if w.name == name), None))


class Heard:
    """The selection's state changes the program sends, as a reader
    listening for them hears them."""

    def __init__(self):
        self.events = []
        pyatspi.Registry.registerEventListener(self.hear, "object:state-changed:selected")

    def hear(self, event):
        self.events.append([event.source.name, event.detail1])

    def wait(self, count):
        """Dispatches what comes in until count events have been heard."""
        context = GLib.MainContext.default()
        deadline = time.monotonic() + TIMEOUT
        while len(self.events) < count and time.monotonic() < deadline:
            while context.iteration(False):
                pass
            time.sleep(0.05)
        return list(self.events)


def press(accessible):
    action = accessible.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        sys.exit(f"FAILED: {accessible.name!r} offers no Press action, only {names}")
    action.doAction(names.index("Press"))


def states(accessible):
    return accessible.getState()


def showing(app):
    """The windows on screen (closed ones may stay in the tree a moment)."""
    app.clearCache()
    return [w.name for w in children(app) if states(w).contains(pyatspi.STATE_SHOWING)]


def item_names(the_list):
    return [item.name for item in children(the_list) if item.getRole() == pyatspi.ROLE_LIST_ITEM]


def main():
    chosen, title = sys.argv[1], sys.argv[2]
    seen = {}
    app = application()
    main_window = window(app, "Penlark")

    the_list = wait_for("list in the main window",
                        lambda: find(main_window, pyatspi.ROLE_LIST))
    seen["list_name"] = the_list.name
    seen["items"] = item_names(the_list)

    item = next((i for i in children(the_list) if i.name == chosen), None)
    if item is None:
        sys.exit(f"FAILED: no list item named {chosen!r} among {seen['items']}")
    # Another entry first, then the chosen one: the selection moves.
    heard = Heard()
    first = children(the_list)[0]
    press(first)
    wait_for(f"{first.name!r} to be selected",
             lambda: states(first).contains(pyatspi.STATE_SELECTED))
    press(item)
    wait_for(f"{chosen!r} to be selected",
             lambda: states(item).contains(pyatspi.STATE_SELECTED))
    seen["selection_events"] = heard.wait(3)
    seen["selected"] = [i.name for i in children(the_list)
                        if states(i).contains(pyatspi.STATE_SELECTED)]
    # The preview panel's caption, the label after the list's, and its text.
    labels = [c.name for c in children(main_window) if c.getRole() == pyatspi.ROLE_LABEL]
    seen["captions"] = labels
    preview = find(main_window, pyatspi.ROLE_TEXT, "プレビュー")
    text = preview.queryText()
    seen["preview_text"] = text.getText(0, text.characterCount)

    write = find(main_window, pyatspi.ROLE_PUSH_BUTTON, "日記を書く")
    press(write)
    entry = window(app, "新しいページ")
    seen["entry_window"] = entry.name
    seen["entry_labels"] = [c.name for c in children(entry) if c.getRole() == pyatspi.ROLE_LABEL]
    seen["entry_buttons"] = [c.name for c in children(entry)
                             if c.getRole() == pyatspi.ROLE_PUSH_BUTTON]

    title_box = wait_for("text box タイトル",
                         lambda: find(entry, pyatspi.ROLE_ENTRY, "タイトル")
                         or find(entry, pyatspi.ROLE_TEXT, "タイトル"))
    title_box.queryEditableText().setTextContents(title)
    box_text = title_box.queryText()
    seen["title_box"] = box_text.getText(0, box_text.characterCount)

    press(find(entry, pyatspi.ROLE_PUSH_BUTTON, "書く"))

    # The save's message: its text, then its button pressed as well.
    def message():
        for w in children(app):
            if w.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG):
                return w
        return None
    box = wait_for("message box after 書く", message)
    seen["message_title"] = box.name
    seen["message_labels"] = [c.name for c in children(box) if c.getRole() == pyatspi.ROLE_LABEL]
    seen["windows_at_message"] = showing(app)
    button = wait_for("button in the message box", lambda: find(box, pyatspi.ROLE_PUSH_BUTTON))
    press(button)
    wait_for("the message box to close", lambda: box.name not in showing(app))

    wait_for("the new entry in the list",
             lambda: len(item_names(the_list)) == len(seen["items"]) + 1)
    seen["items_after"] = item_names(the_list)
    seen["windows_after"] = showing(app)
    print(json.dumps(seen, ensure_ascii=False))


if __name__ == "__main__":
    main()
