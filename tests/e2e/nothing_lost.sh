#!/usr/bin/env bash
# Nothing is lost when the real program ends badly. Text typed and then killed with
# kill -9 is offered back at the next start and restored as it was typed; a second start
# that only hands a document to the running window neither offers nor removes such a
# copy. A window ended by SIGTERM during an export leaves no hidden temporary file; one
# killed outright leaves it, and the next export into that folder removes it.
set -u
source "$(dirname "$0")/common.bash"
state=$XDG_STATE_HOME/narrix

# window_of PID NAME_REGEX: the visible window of that process so named.
window_of() {
  local p=$1 name=$2 id
  for _ in $(seq 200); do
    id=$(xdotool search --all --onlyvisible --pid "$p" --name "$name" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
# type_into WINDOW TEXT: clicks into the window's editor and types.
type_into() {
  local w=$1
  eval "$(xdotool getwindowgeometry --shell "$w")"
  xdotool mousemove --window "$w" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
  xdotool windowfocus --sync "$w" 2>/dev/null
  sleep 0.4
  xdotool type --delay 20 "$2"
}
# focus_dialog WINDOW: the keyboard to a dialog (there is no window manager: the
# pointer goes onto it too).
focus_dialog() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --window "$1" $((WIDTH / 2)) 10
  xdotool windowfocus --sync "$1" 2>/dev/null
  sleep 0.5
}
# answer_box_of PID KEYS: presses KEYS in the box captioned "Narrix" of that process,
# again should the box still be there a moment later (a busy machine may lose them).
answer_box_of() {
  local p=$1 box; shift
  box=$(window_of "$p" '^Narrix$') || return 1
  for _ in 1 2 3; do
    focus_dialog "$box"
    xdotool key "$@"
    for _ in $(seq 20); do
      xwininfo -id "$box" 2>/dev/null | grep -q IsViewable || return 0
      sleep 0.1
    done
  done
  return 1
}
copies() { ls "$state"/*.recovery 2>/dev/null | wc -l; }
# wait_for SECONDS 'CONDITION': until the condition (evaluated each time) holds.
wait_for() {
  local limit=$1 condition=$2
  for _ in $(seq $((limit * 10))); do eval "$condition" && return 0; sleep 0.1; done
  return 1
}
document_text() {
  python3 - "$1" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
text = data[data.index(b"\0") + 1:].decode("utf-32-le")
print(text.rstrip("\0"), end="")
PY
}

typed="Typed just before the crash, and not saved anywhere."

# A running window A, empty, that takes the documents of later starts.
start_narrix "$work/a.log"
a=$pid
awin=$(wait_window '^Untitled$') || fail "no window"
# A second window K (no document given: it starts as a window of its own), typed into,
# then killed outright once its copy has had time to be written. (A is out of the way
# meanwhile: there is no window manager to keep the windows apart.)
xdotool windowunmap --sync "$awin"
start_narrix "$work/k.log"
k=$pid
kwin=$(window_of "$k" '^Untitled$') || fail "no second window"
type_into "$kwin" "$typed"
wait_for 10 '[ "$(copies)" -ge 1 ]' || fail "no recovery copy was written"
kill -9 "$k"
wait "$k" 2>/dev/null
[ "$(copies)" = 1 ] || fail "expected the killed window's copy, found $(copies)"
xdotool windowmap --sync "$awin"
echo "ok: the copy is written a moment after typing and outlives kill -9"

# A second start with a document hands it to A and ends: no question, the copy stays.
make_document "$work/handed.t2s" "Handed over."
"$narrix" "$work/handed.t2s" >"$work/b.log" 2>&1 &
b=$!
wait_exit "$b" 10 || fail "the second start did not end"
[ "$code" = 0 ] || fail "second start exit code $code"
wait_window "handed\\.t2s\$" 10 >/dev/null || fail "the running window did not open the document"
[ "$(copies)" = 1 ] || fail "the hand-over removed the copy"
xdotool search --onlyvisible --pid "$b" >/dev/null 2>&1 && fail "the second start showed a window"
echo "ok: a hand-over neither offers nor removes the copy"
close_window "$(window_of "$a" "handed\\.t2s\$")"
answer_box_of "$a" alt+n
wait_exit "$a" 10 || fail "A did not end"

# The next start offers the copy back: Restore, then Save As, and the text is as typed.
start_narrix "$work/c.log"
c=$pid
answer_box_of "$c" alt+r || fail "the next start did not offer the text back"
cwin=$(window_of "$c" '^Untitled$') || fail "no window after restoring"
xdotool windowfocus --sync "$cwin" 2>/dev/null
sleep 0.3
xdotool key ctrl+shift+s
dialog=$(wait_window '^Save as Narrix file$' 10) || fail "no Save As dialog"
focus_dialog "$dialog"
xdotool type --delay 10 "$work/restored.t2s"
# The chooser may first complete the typed path in a pop-up, which takes one Return.
sleep 0.5
xdotool key Return
wait_for 3 '[ -s "$work/restored.t2s" ]' || xdotool key Return
wait_for 10 '[ -s "$work/restored.t2s" ]' || fail "the restored text was not saved"
[ "$(document_text "$work/restored.t2s")" = "$typed" ] ||
  fail "restored: '$(document_text "$work/restored.t2s")', typed: '$typed'"
wait_for 5 '[ "$(copies)" = 0 ]' || fail "the copy outlived the save"
echo "ok: restored after kill -9 as typed; saved, the copy goes"
close_window "$(window_of "$c" 'restored\.t2s$')"
answer_box_of "$c" alt+n
wait_exit "$c" 10 || fail "C did not end"

# An export in the window, ended by a signal part way: SIGTERM, SIGINT and SIGHUP remove
# the hidden temporary file (the program ends by the signal); SIGKILL leaves it, and the
# next export into the folder removes it.
mkdir -p "$work/out"
long=""
for _ in $(seq 600); do long+="An export that takes long enough to be ended part way by a signal. "; done
make_document "$work/out/long.t2s" "$long"
temporaries() { ls -A "$work/out" | grep -c '^\.narrix-export-'; }
for signal in TERM INT HUP KILL; do
  # Started with SIGINT as a terminal's shell has it (a job started with & here ignores
  # SIGINT, and Narrix leaves an ignored signal ignored).
  python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])' "$narrix" "$work/out/long.t2s" >"$work/export-$signal.log" 2>&1 &
  e=$!
  pids+=("$e")
  ewin=$(window_of "$e" 'long\.t2s$') || fail "no window for the export"
  xdotool windowfocus --sync "$ewin" 2>/dev/null
  sleep 0.3
  xdotool key ctrl+F8
  dialog=$(wait_window '^Narrix Export to Audio$' 10) || fail "no export dialog"
  focus_dialog "$dialog"
  xdotool key Return
  dialog=$(wait_window '^Export speech to a sound file$' 10) || fail "no export file dialog"
  focus_dialog "$dialog"
  xdotool key Return
  wait_for 20 '[ "$(temporaries)" -ge 1 ]' || fail "the export never started"
  kill -"$signal" "$e"
  wait_exit "$e" 10 || fail "SIG$signal did not end the window"
  if [ "$signal" != KILL ]; then
    [ "$code" = $((128 + $(kill -l "$signal"))) ] || fail "after SIG$signal the exit status is $code, not the signal's"
    [ "$(temporaries)" = 0 ] || fail "SIG$signal left $(ls -A "$work/out")"
    [ ! -e "$work/out/long.wav" ] || fail "SIG$signal left a sound file"
    echo "ok: SIG$signal during an export leaves no temporary file"
  else
    [ "$(temporaries)" = 1 ] || fail "expected the killed export's file, found: $(ls -A "$work/out")"
    echo "A short one." >"$work/short.txt"
    "$(dirname "$narrix")/narrix-export" "$work/short.txt" "$work/out/short.wav" || fail "the next export failed"
    [ "$(temporaries)" = 0 ] || fail "the next export left $(ls -A "$work/out")"
    echo "ok: the next export removes what a killed one left"
  fi
done
