#!/usr/bin/env bash
# The real program: it shows its window and closes cleanly; a document named on the
# command line is open when the window shows (a second argument is ignored); a file
# that is no document is reported first; a second start hands its document to the
# running window and ends.
set -u
source "$(dirname "$0")/common.bash"

# Started without arguments: "Untitled", and closing it with nothing typed ends it.
start_narrix "$work/plain.log"
win=$(wait_window '^Untitled$') || fail "no Untitled window"
eval "$(xdotool getwindowgeometry --shell "$win")"
echo "window $win ${WIDTH}x${HEIGHT}"
[ "$WIDTH" -gt 800 ] || fail "window too narrow: $WIDTH"
close_window "$win"
wait_exit "$pid" 10 || fail "did not end after its window was closed"
[ "$code" = 0 ] || fail "exit code $code"
echo "ok: shows and closes"

# Started with a document and a second argument.
make_document "$work/first.t2s" "Hello from the command line."
start_narrix "$work/doc.log" "$work/first.t2s" "$work/ignored.t2s"
first=$(wait_window "first\\.t2s\$") || fail "the document's path is not the caption"
echo "ok: document from the command line"

# A second start with a document: the running window opens it, the second start ends.
make_document "$work/second.t2s" "Handed over."
"$narrix" "$work/second.t2s" >"$work/second.log" 2>&1 &
second=$!
wait_exit "$second" 10 || fail "the second start did not end"
[ "$code" = 0 ] || fail "second start exit code $code"
# The running window asks whether to save (it holds a document): answer No.
answer_box alt+n || fail "no save question in the running window"
wait_window "second\\.t2s\$" 10 >/dev/null || fail "the running window did not open the handed-over document"
echo "ok: second start hands over"
close_window "$(wait_window "second\\.t2s\$")"
answer_box alt+n || fail "no save question on closing"
wait_exit "$pid" 10 || fail "did not end"

# A file that is not a document: the error first, then the window.
printf 'not a document' >"$work/bad.t2s"
start_narrix "$work/bad.log" "$work/bad.t2s"
answer_box Return || fail "no error box for a corrupt document"
win=$(wait_window '^Untitled$') || fail "no window after the error"
close_window "$win"
wait_exit "$pid" 10 || fail "did not end"
echo "ok: corrupt document reported"

# Started by its bare name through the search path, F1 still finds the help book beside
# the program; closing the main window ends the program and its help viewer with it.
(
  cd "$work" && PATH="$(dirname "$narrix"):$PATH" exec "$(basename "$narrix")"
) >"$work/path.log" 2>&1 &
pid=$!
pids+=("$pid")
win=$(wait_window '^Untitled$') || fail "no window when started through PATH"
xdotool windowfocus --sync "$win" 2>/dev/null
sleep 0.3
xdotool key F1
wait_window '^Help: Narrix Help$' 10 >/dev/null || fail "F1 did not open the help book"
close_window "$win"
wait_exit "$pid" 10 || fail "the help viewer kept the program running"
[ "$code" = 0 ] || fail "exit code $code"
echo "ok: help from a bare command name; closing ends the program and its help"
