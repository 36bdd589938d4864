#!/usr/bin/env bash
# A new user's first minute, on a desktop of its own: a 1024x768 display with the openbox
# window manager (focus and window frames as on a laptop). Typing right after the start
# goes into the text (closing then asks whether to save it), the start prints no
# toolkit warning, and a document whose name is not ASCII opens from the command line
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
close_window "$win"
answer_box alt+n || fail "closing asked nothing: the typed text did not reach the editor"
wait_exit "$pid" 10 || fail "did not end after No"
echo "ok: typing after the start goes into the text"
if grep -E "Gtk-(WARNING|CRITICAL)" "$work/typing.log"; then
  fail "the start printed toolkit warnings"
fi
echo "ok: no toolkit warning at the start"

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
