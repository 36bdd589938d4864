#!/usr/bin/env bash
# Reading what another program holds, as a desktop shortcut does it: `narrix
# --speak-selection` with no Narrix running starts one, which reads the text selected in
# the other program at once (heard at the sound server); `narrix --speak-clipboard` then
# hands the request to the running window and ends, and the window reads the copied
# text. The document is not touched: closing the window asks nothing.
set -u
source "$(dirname "$0")/common.bash"

python=/usr/bin/python3
"$python" -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null || fail "python3-gi with GTK 3 is missing"
"$python" "$here/selection_owner.py" \
  "Selected in another program, this sentence is read aloud as soon as the shortcut is pressed." \
  "Copied in another program, this sentence is read aloud from the clipboard when asked." \
  >"$work/owner.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q ready "$work/owner.log" && break; sleep 0.1; done
grep -q ready "$work/owner.log" || fail "the selection owner did not start: $(cat "$work/owner.log")"

# heard SECONDS WAV: records the sound server for SECONDS; true when speech was heard.
heard() {
  parecord -d nullsink.monitor --file-format=wav --rate=22050 --channels=1 "$2" &
  local rec=$!
  sleep "$1"
  kill -INT "$rec"; wait "$rec" 2>/dev/null
  python3 "$here/wavphases.py" "$2" | grep -q '^sound'
}

start_narrix "$work/selection.log" --speak-selection
win=$(wait_window '^Untitled$') || fail "no window for --speak-selection with none running"
heard 3 "$work/selection.wav" || fail "the selection was not heard"
echo "ok: --speak-selection starts a window and reads the selection"
# Stopped, so that what is heard next can only be the clipboard.
xdotool windowfocus --sync "$win" 2>/dev/null
xdotool key ctrl+F3
sleep 0.5
heard 1 "$work/stopped.wav" && fail "the speech went on after Stop"

"$narrix" --speak-clipboard >"$work/clipboard.log" 2>&1 &
second=$!
wait_exit "$second" 10 || fail "the second start did not end"
[ "$code" = 0 ] || fail "second start exit code $code"
heard 3 "$work/clipboard.wav" || fail "the clipboard was not heard"
echo "ok: --speak-clipboard reaches the running window and is heard"

# The document stayed empty: no save question.
close_window "$win"
wait_exit "$pid" 10 || fail "closing asked something: the copied text went into the document"
[ "$code" = 0 ] || fail "exit code $code"
echo "ok: the document was not touched"
