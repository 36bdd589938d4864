#!/usr/bin/env bash
# A new user's first minute, on a desktop of its own: a 1024x768 display with the openbox
# window manager (focus and window frames as on a laptop). Typing right after the start
# goes into the text (Quit then asks whether to save it), neither the start nor opening
# Help prints a toolkit warning, the window is the work area's width and 0.9 of its
# height with the frame included (start after start), a window placed by the user comes
# back at its place, and a document whose name is not ASCII opens from the command line
# when no locale is set.
set -u
source "$(dirname "$0")/common.bash"
command -v openbox >/dev/null || fail "openbox is needed (make deps installs it)"

display=
for n in $(seq 141 190); do
  if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then display=:$n; break; fi
done
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 0.5

# Typed at once after the start: the text arrives, so closing asks about saving it.
start_narrix "$work/typing.log"
win=$(wait_window '^Untitled$') || fail "no Untitled window"
eval "$(xdotool getwindowgeometry --shell "$win")"
echo "window $win ${WIDTH}x${HEIGHT} on 1024x768"
[ "$WIDTH" -le 1024 ] || fail "the window is wider than the screen: $WIDTH"
for _ in $(seq 50); do [ "$(xdotool getactivewindow 2>/dev/null)" = "$win" ] && break; sleep 0.1; done
sleep 0.5
xdotool type --delay 30 "hello"
sleep 0.5
# Help, then Quit from the main window.
xdotool key F1
wait_window '^Help: Narrix Help$' 10 >/dev/null || fail "F1 did not open the help book"
sleep 1
xdotool windowactivate --sync "$win" 2>/dev/null
sleep 0.3
xdotool key ctrl+q
answer_box alt+n || fail "Quit asked nothing: the typed text did not reach the editor"
wait_exit "$pid" 10 || fail "did not end after No"
echo "ok: typing after the start goes into the text; Quit asks about it"
if grep -E "Gtk-(WARNING|CRITICAL)" "$work/typing.log"; then
  fail "the start or the help viewer printed toolkit warnings"
fi
echo "ok: no toolkit warning at the start or in Help"

# outer_size WIN: the window's size with the window manager's frame.
outer_size() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  local extents
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  set -- $extents # left right top bottom
  echo "$((WIDTH + $1 + $2))x$((HEIGHT + $3 + $4))"
}
read -r _ _ area_w area_h _ < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g')
expected="${area_w}x$((area_h * 9 / 10))"
for n in 1 2 3; do
  XDG_CONFIG_HOME=$work/fresh$n start_narrix "$work/size$n.log"
  win=$(wait_window '^Untitled$') || fail "no window (start $n)"
  got=""
  for _ in $(seq 30); do got=$(outer_size "$win"); [ "$got" = "$expected" ] && break; sleep 0.1; done
  [ "$got" = "$expected" ] || fail "start $n: the window is $got with its frame, not $expected"
  close_window "$win"
  wait_exit "$pid" 10 || fail "did not end"
done
echo "ok: $expected with the frame, three starts in a row"

# Placed by the user, quit, started again: the same place and size.
XDG_CONFIG_HOME=$work/placed start_narrix "$work/placed1.log"
win=$(wait_window '^Untitled$') || fail "no window"
sleep 1
xdotool windowsize "$win" 700 450
xdotool windowmove "$win" 120 90
sleep 1
before=$(xdotool getwindowgeometry "$win" | tail -n +2)
xdotool windowactivate --sync "$win" 2>/dev/null
xdotool key ctrl+q
wait_exit "$pid" 10 || fail "Quit with nothing to save did not end the program"
XDG_CONFIG_HOME=$work/placed start_narrix "$work/placed2.log"
win=$(wait_window '^Untitled$') || fail "no window after the restart"
for _ in $(seq 100); do [ "$(xdotool getwindowgeometry "$win" | tail -n +2)" = "$before" ] && break; sleep 0.1; done
after=$(xdotool getwindowgeometry "$win" | tail -n +2)
[ "$after" = "$before" ] || fail "the window came back elsewhere: $after instead of $before"
close_window "$win"
wait_exit "$pid" 10 || fail "did not end"
echo "ok: the window comes back where the user put it"

# No locale at all: a name outside ASCII still opens.
make_document "$work/Grüße.t2s" "Hello from a name outside ASCII."
env -u LANG -u LC_ALL -u LC_CTYPE -u LANGUAGE "$narrix" "$work/Grüße.t2s" >"$work/locale.log" 2>&1 &
pid=$!
pids+=("$pid")
win=$(wait_window 'Grüße\.t2s$' 15) || {
  xdotool search --onlyvisible --name '^Narrix$' >/dev/null 2>&1 && fail "the document was refused with a message"
  fail "no window captioned with the document's name"
}
close_window "$win"
answer_box alt+n || fail "no save question for the opened document"
wait_exit "$pid" 10 || fail "did not end"
echo "ok: a name outside ASCII opens in the C locale"
