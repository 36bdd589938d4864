#!/usr/bin/env python3
"""The running Narrix in another language, read on the accessibility bus (AT-SPI) as a
screen reader reads it. Run by translations.sh (see there).

  atspi_language.py menus TITLE...     the main window's menu bar holds these menus, in order
  atspi_language.py message TEXT       a message box shows TEXT
  atspi_language.py dialog TITLE BUTTON...
                                       a dialog of that title is open and has these buttons
Prints "ok: ..." lines; on a fault prints "FAIL: ..." and exits 1.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pyatspi  # noqa: E402

from atspi_check import fail, main_window, wait_for, windows  # noqa: E402


def descendants(obj):
    yield obj
    for child in obj:
        if child is not None:
            yield from descendants(child)


def menu_titles(frame):
    bars = [o for o in descendants(frame) if o.getRole() == pyatspi.ROLE_MENU_BAR]
    return [m.name for m in bars[0] if m is not None] if bars else []


def check_menus(*titles):
    frame = main_window()
    shown = wait_for("the menu bar", lambda: menu_titles(frame))
    if shown != list(titles):
        fail(f"the menu bar reads {shown}, expected {list(titles)}")
    print(f"ok: menus {', '.join(titles)}")


def check_message(text):
    def probe():
        for window in windows():
            if any(o.getRole() == pyatspi.ROLE_LABEL and o.name == text for o in descendants(window)):
                return window
        return None
    wait_for(f"a message box reading {text!r}", probe)
    print(f"ok: message {text!r}")


def check_dialog(title, *buttons):
    dialog = wait_for(f"the dialog {title!r}", lambda: next((w for w in windows() if w.name == title), None))
    names = {o.name for o in descendants(dialog) if o.getRole() == pyatspi.ROLE_PUSH_BUTTON}
    missing = [b for b in buttons if b not in names]
    if missing:
        fail(f"the dialog {title!r} has no button {missing} (buttons: {sorted(n for n in names if n)})")
    print(f"ok: dialog {title!r} with {', '.join(buttons)}")


def main():
    checks = {"menus": check_menus, "message": check_message, "dialog": check_dialog}
    if len(sys.argv) < 3 or sys.argv[1] not in checks:
        fail(f"usage: {sys.argv[0]} {'|'.join(checks)} TEXT...")
    checks[sys.argv[1]](*sys.argv[2:])


if __name__ == "__main__":
    main()
