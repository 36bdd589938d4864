#!/usr/bin/env bash
# Speaking from the keyboard in the real program, heard at the sound server: Ctrl-F1
# speaks, Ctrl-F2 pauses (silence), Ctrl-F2 again resumes (sound), Ctrl-F3 stops
# (silence to the end). The null sink's monitor is recorded and split into runs of
# sound: exactly two, the pause between them, silence after the stop.
set -u
source "$(dirname "$0")/common.bash"

text="Narrix reads this text aloud from the keyboard. It goes on for a while, sentence after sentence, \
so that there is time to pause it, to listen to the silence, and to resume it again. Then it is stopped \
long before its end, and nothing more may be heard after that. More words follow here, many more words, \
which nobody will hear because the speech has been stopped by then."
make_document "$work/speak.t2s" "$text"
start_narrix "$work/narrix.log" "$work/speak.t2s"
win=$(wait_window "speak\\.t2s\$") || fail "no window"
# Put the keyboard focus into the editor, as a user clicking into the text.
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove --window "$win" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
xdotool windowfocus --sync "$win" 2>/dev/null
sleep 0.5

parecord -d nullsink.monitor --file-format=wav --rate=22050 --channels=1 "$work/rec.wav" &
rec=$!
sleep 0.8
xdotool key ctrl+F1
sleep 3
xdotool key ctrl+F2
sleep 3
xdotool key ctrl+F2
sleep 3
xdotool key ctrl+F3
sleep 2.5
kill -INT "$rec"; wait "$rec" 2>/dev/null

python3 "$(dirname "$0")/wavphases.py" "$work/rec.wav" | tee "$work/runs.txt"
runs=$(grep -c '^sound' "$work/runs.txt")
[ "$runs" = 2 ] || fail "expected sound, silence while paused, sound, silence after stop; got $runs runs of sound"
python3 - "$work/runs.txt" <<'PY' || fail "pause or stop not silent long enough"
import sys
lines = open(sys.argv[1]).read().split("\n")
length = float(lines[0].split()[1])
runs = [tuple(map(float, l.split()[1].split("-"))) for l in lines if l.startswith("sound")]
(a0, a1), (b0, b1) = runs
print(f"paused silence {b0 - a1:.2f} s, silence after stop {length - b1:.2f} s")
sys.exit(0 if b0 - a1 >= 1.0 and length - b1 >= 1.0 and a1 - a0 >= 1.0 and b1 - b0 >= 1.0 else 1)
PY
close_window "$win"
answer_box alt+n
wait_exit "$pid" 10 || fail "did not end"
echo "ok: speak, pause, resume, stop heard as they should"
