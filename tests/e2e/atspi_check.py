#!/usr/bin/env python3
"""What a screen reader finds of the running Narrix on the accessibility bus (AT-SPI),
read with pyatspi as Orca reads it. Run by accessibility.sh inside a private session
bus with the accessibility bus started.

  atspi_check.py window [VOICE]
                          the tool bar's voice chooser and spinners carry the names of
                          their labels, and the chooser shows VOICE when one is named; the status bar is there, with the status bar
                          role and "Ready" as its name; pressing Speak, Pause and Stop
                          (through the buttons' accessible actions) changes that name
                          to "Speaking", "Paused" and "Ready", each change announced.
  atspi_check.py spinners the tool bar's Speed and Volume spinners have the speech
                          service's ranges, 1 to 1000 and 0 to 100.
  atspi_check.py dialog   the open voice settings dialog: the chooser and the three
                          spinners are named and linked to the labels beside them.
  atspi_check.py cancel   presses the dialog's Cancel button (its accessible action)
                          and waits until the dialog has gone.
Prints "ok: ..." lines; on a fault prints "FAIL: ..." and exits 1.
"""
import sys
import time

import pyatspi
from gi.repository import GLib

WAIT = 20  # seconds for the program to show what is asked


def fail(message):
    print(f"FAIL: {message}")
    sys.exit(1)


def pump():
    """Delivers the bus events that have arrived to the registered listeners."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(what, probe, seconds=WAIT):
    end = time.monotonic() + seconds
    while True:
        pump()
        try:
            result = probe()
        except Exception:  # objects vanish while windows open and close
            result = None
        if result:
            return result
        if time.monotonic() > end:
            fail(f"timed out waiting for {what}")
        time.sleep(0.1)


def windows():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "narrix":
            return [w for w in app if w is not None]
    return []


def walk(obj):
    """The object and its descendants, leaving out menus (a menu bar, the chooser's
    list of voices): nothing under them is checked here."""
    yield obj
    if obj.getRole() in (pyatspi.ROLE_MENU_BAR, pyatspi.ROLE_MENU):
        return
    for child in obj:
        if child is not None:
            yield from walk(child)


def find(window, role, name=None):
    return [o for o in walk(window) if o.getRole() == role and (name is None or o.name == name)]


def window_with(role, name):
    """The first top-level window holding an object of this role and name."""
    for window in windows():
        if find(window, role, name):
            return window
    return None


def expect_names(window, role, expected, what):
    names = sorted(o.name for o in find(window, role))
    if names != sorted(expected):
        fail(f"{what}: names {names}, expected {sorted(expected)}")


def check_chooser(window):
    """The chooser and the entry inside it, where the keyboard focus lands, are named."""
    expect_names(window, pyatspi.ROLE_COMBO_BOX, ["Voice"], "voice chooser")
    combo = find(window, pyatspi.ROLE_COMBO_BOX)[0]
    entries = [c.name for c in combo if c is not None and c.getRole() == pyatspi.ROLE_TEXT]
    if entries != ["Voice"]:
        fail(f"the voice chooser's entry is named {entries}, expected ['Voice']")


def chooser_text(window):
    combo = find(window, pyatspi.ROLE_COMBO_BOX)[0]
    entry = next((c for c in combo if c is not None and c.getRole() == pyatspi.ROLE_TEXT), None)
    if entry is None:
        fail("the voice chooser has no entry")
    return entry.queryText().getText(0, -1)


def main_window():
    return wait_for("the main window with a status bar", lambda: next(
        (w for w in windows()
         if w.getRole() == pyatspi.ROLE_FRAME and find(w, pyatspi.ROLE_STATUS_BAR)), None))


def check_spinners():
    frame = main_window()
    for name, low, high in (("Speed", 1, 1000), ("Volume", 0, 100)):
        spinner = find(frame, pyatspi.ROLE_SPIN_BUTTON, name)[0]
        value = spinner.queryValue()
        limits = (value.minimumValue, value.maximumValue)
        if limits != (low, high):
            fail(f"the {name} spinner runs from {limits[0]:g} to {limits[1]:g}, expected {low} to {high}")
    print("ok: the Speed and Volume spinners have the speech service's ranges")


def check_window(voice=None):
    frame = main_window()
    expect_names(frame, pyatspi.ROLE_SPIN_BUTTON, ["Speed", "Volume"], "tool bar spinners")
    check_chooser(frame)
    print("ok: tool bar controls named Voice, Speed, Volume")
    if voice is not None:
        shown = chooser_text(frame)
        if shown != voice:
            fail(f"the voice chooser shows {shown!r}, expected the document's {voice!r}")
        print(f"ok: the chooser shows the document's voice, {voice}")

    bars = find(frame, pyatspi.ROLE_STATUS_BAR)
    if len(bars) != 1:
        fail(f"{len(bars)} status bars in the main window")
    bar = bars[0]
    if not bar.getState().contains(pyatspi.STATE_SHOWING):
        fail("the status bar is not showing")
    if bar.name != "Ready":
        fail(f"the status bar reads {bar.name!r}, expected 'Ready'")
    print("ok: status bar found, reads Ready")

    announced = []

    def on_name(event):
        try:
            if event.source.getRole() == pyatspi.ROLE_STATUS_BAR:
                announced.append(event.any_data)
        except Exception:
            pass

    pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
    try:
        for button, status in (("Speak", "Speaking"), ("Pause", "Paused"), ("Stop", "Ready")):
            pushed = find(frame, pyatspi.ROLE_PUSH_BUTTON, button)
            if not pushed:
                fail(f"no {button} button")
            announced.clear()
            pushed[0].queryAction().doAction(0)
            wait_for(f"the status bar to read {status!r} after {button}",
                     lambda: bar.name == status and status in announced)
            print(f"ok: {button} -> status bar reads {status}, change announced")
    finally:
        pyatspi.Registry.deregisterEventListener(on_name, "object:property-change:accessible-name")


def dialog_probe():
    return window_with(pyatspi.ROLE_SPIN_BUTTON, "Pitch")


def check_dialog():
    dialog = wait_for("the voice settings dialog", dialog_probe)
    expect_names(dialog, pyatspi.ROLE_SPIN_BUTTON, ["Pitch", "Speed", "Volume"],
                 "settings spinners")
    check_chooser(dialog)
    for control in find(dialog, pyatspi.ROLE_SPIN_BUTTON) + find(dialog, pyatspi.ROLE_COMBO_BOX):
        labels = [r.getTarget(i) for r in control.getRelationSet()
                  if r.getRelationType() == pyatspi.RELATION_LABELLED_BY
                  for i in range(r.getNTargets())]
        texts = [label.name.strip().rstrip(":") for label in labels
                 if label is not None and label.getRole() == pyatspi.ROLE_LABEL]
        if texts != [control.name]:
            fail(f"{control.name} is labelled by {texts}, expected its label beside it")
    print("ok: settings dialog controls named Voice, Pitch, Speed, Volume and linked to their labels")


def cancel_dialog():
    dialog = wait_for("the voice settings dialog", dialog_probe)
    buttons = find(dialog, pyatspi.ROLE_PUSH_BUTTON, "Cancel")
    if not buttons:
        fail("no Cancel button in the settings dialog")
    buttons[0].queryAction().doAction(0)
    wait_for("the voice settings dialog to close", lambda: not dialog_probe())
    print("ok: settings dialog closed with its Cancel button")


def main():
    checks = {"window": check_window, "spinners": check_spinners, "dialog": check_dialog, "cancel": cancel_dialog}
    arguments = 2 if len(sys.argv) > 1 and sys.argv[1] == "window" else 1
    if not 1 < len(sys.argv) <= arguments + 1 or sys.argv[1] not in checks:
        fail(f"usage: {sys.argv[0]} {'|'.join(checks)} (window takes a voice name)")
    checks[sys.argv[1]](*sys.argv[2:])


if __name__ == "__main__":
    main()
