#!/usr/bin/env bash
# The real program as a screen reader sees it on the accessibility bus (AT-SPI): the
# tool bar's voice chooser and spinners are named, the chooser shows the voice of the
# document opened at the start, the status bar is there as a status bar and reads the
# speech status, also after Speak, Pause and Stop; the voice settings dialog's chooser
# and spinners are named after their labels; the spinners keep the speech service's
# ranges when a document of another engine is opened at the start. The checks themselves
# are in atspi_check.py.
#
# The script runs itself again inside a private session bus, where it starts the
# accessibility bus (accessibility_bus.bash).
set -u
source "$(dirname "$0")/accessibility_bus.bash"
check() { "$python" "$here/atspi_check.py" "$@"; }

text="Narrix reads this text aloud while the status bar is read by a screen reader. \
It goes on for a while, sentence after sentence, so that there is time to pause it and to stop it \
long before its end. More words follow here, many more words, which nobody will hear."
# The document's voice is not the default one: the chooser, filled once the voices are
# gathered after the window is up, must show it all the same.
make_document "$work/status.t2s" "$text" "English (Scotland)"
start_narrix "$work/narrix.log" "$work/status.t2s"
win=$(wait_window "status\\.t2s\$") || fail "no window"

check window "English (Scotland)" || fail "main window (log: $(cat "$work/narrix.log"))"

xdotool windowfocus --sync "$win" 2>/dev/null
xdotool key ctrl+comma
check dialog || fail "settings dialog"
# The dialog has no key of its own to close it: its Cancel button is pressed the way a
# screen reader presses it.
check cancel || fail "settings dialog not closed"

close_window "$win"
answer_box alt+n
wait_exit "$pid" 10 || fail "did not end"
[ "$code" = 0 ] || fail "exit code $code"

# A document of another engine opened at the start leaves the speech service's voice
# controls as they are: filled later, they still have its ranges.
make_document "$work/other.t2s" "Another engine's document." "" 0
start_narrix "$work/other.log" "$work/other.t2s"
wait_window "other\\.t2s\$" >/dev/null || fail "no window for the other engine's document"
check spinners || fail "spinners after another engine's document (log: $(cat "$work/other.log"))"
kill "$pid"
echo "ok: named controls and a readable status bar on the accessibility bus"
