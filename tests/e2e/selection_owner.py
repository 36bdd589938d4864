#!/usr/bin/python3
# Plays "another program" for the end-to-end tests: owns the X primary selection (text
# selected) and the clipboard (text copied) with the texts given, prints "ready", and
# keeps them until it is ended.
#   selection_owner.py SELECTED COPIED
import signal
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

selected, copied = sys.argv[1], sys.argv[2]
Gtk.Clipboard.get(Gdk.SELECTION_PRIMARY).set_text(selected, -1)
Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).set_text(copied, -1)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, Gtk.main_quit)
GLib.idle_add(lambda: print("ready", flush=True) and False)
Gtk.main()
