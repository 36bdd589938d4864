#!/usr/bin/env bash
# narrix-export from a shell, with no display: a document, a text file and standard
# input into sound files; the options taking effect; the errors a script relies on
# (message, exit status, no file left) — unknown options, input that is no text or has
# nothing to say; --help and --version; the voice names; an interrupted export, which
# ends by its signal and stops a shell loop; a voice whose process is killed while it
# renders; no GTK linked; and `make install` putting it beside narrix, with the engines'
# worker where the installed program finds it.
set -u
source "$(dirname "$0")/narrix_export.bash"
seconds() { soxi -D "$1" 2>/dev/null || echo 0; }
longer() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

# No GTK (nor any display library) in the program.
if ldd "$export_bin" | grep -i gtk; then fail "narrix-export links GTK"; else ok "no GTK linked"; fi

"$export_bin" --list-voices >"$work/voices" || fail "--list-voices failed"
grep -qx "English (Great Britain)" "$work/voices" && ok "--list-voices" || fail "--list-voices lacks English (Great Britain)"
# Names as a reader writes them: no white space around them, no underscores, and each
# one taken by --voice as printed.
if grep -nE '^[[:space:]]|[[:space:]]$|_|'$'\r' "$work/voices"; then fail "voice names with stray characters"
else ok "voice names tidy"; fi
grep -qx "Belter Creole" "$work/voices" && ! grep -q "Lang" "$work/voices" &&
  ok "a raw engine name is listed readably" || fail "Lang_Belta is not listed as Belter Creole"
for v in Cherokee "Belter Creole" "Lingua Franca Nova"; do
  echo "Hello." | "$export_bin" --voice "$v" - "$work/voice.wav" 2>"$work/msg" && ok "--voice '$v'" ||
    fail "--voice '$v': $(cat "$work/msg")"
done

"$export_bin" --version >"$work/out" 2>&1 && grep -qx "narrix-export 1.5.0" "$work/out" && ok "--version" ||
  fail "--version: $(cat "$work/out")"
"$export_bin" --help >"$work/out" 2>/dev/null && grep -q "^usage: narrix-export" "$work/out" && ok "--help" ||
  fail "--help: $(cat "$work/out")"

# A document (its voice and speed), a text file and standard input.
python3 - "$work/doc.t2s" <<'PY'
import sys
head = ('<?xml version="1.0" encoding="UTF-8" ?>\n<NarrixDoc version="1.0.0">\n'
        '    <NarrixVoice enginetype="2" voicename="English (America)" pitch="3276800" '
        'speed="11468800" volume="65536" highlight="1" isxml="0" />\n'
        '    <NarrixContent />\n</NarrixDoc>\n')
text = "A document read aloud into a file. It has two sentences."
with open(sys.argv[1], "wb") as f:
    f.write(head.encode() + b"\0" + (text + "\0").encode("utf-32-le"))
PY
printf 'A document read aloud into a file. It has two sentences.\n' >"$work/text.txt"
"$export_bin" "$work/doc.t2s" "$work/doc.wav" && [ "$(soxi -r "$work/doc.wav")" = 22050 ] &&
  longer "$(seconds "$work/doc.wav")" 2 && ok "document -> wav" || fail "document -> wav"
"$export_bin" --format ogg "$work/text.txt" "$work/text.sound" && longer "$(seconds "$work/text.sound")" 2 &&
  ok "text file -> ogg (--format)" || fail "text file -> ogg"
"$export_bin" - "$work/stdin.flac" <"$work/text.txt" && longer "$(seconds "$work/stdin.flac")" 2 &&
  ok "standard input -> flac" || fail "standard input -> flac"
for f in mp3 opus; do
  "$export_bin" "$work/text.txt" "$work/text.$f" && [ -s "$work/text.$f" ] && ok "-> $f" || fail "-> $f"
done

# The document's speed (175) is used, and an option overrides it.
"$export_bin" --speed 350 "$work/doc.t2s" "$work/fast.wav" || fail "--speed"
longer "$(seconds "$work/doc.wav")" "$(awk -v d="$(seconds "$work/fast.wav")" 'BEGIN { print d * 1.5 }')" &&
  ok "--speed 350 speaks faster than the document's 175" || fail "--speed has no effect"
"$export_bin" --volume 0 "$work/text.txt" "$work/mute.wav" || fail "--volume 0"
[ "$(sox "$work/mute.wav" -n stat 2>&1 | awk '/Maximum amplitude/ { print ($3 == 0) }')" = 1 ] &&
  ok "--volume 0 is silent" || fail "--volume 0 is not silent"

# expect_error STATUS PATTERN ARGS...: the status, a message on stderr, nothing written.
expect_error() {
  local want=$1 pattern=$2; shift 2
  mkdir -p "$work/err" && rm -f "$work/err"/* "$work/err"/.narrix-export-* 2>/dev/null
  "$export_bin" "$@" >"$work/out" 2>"$work/msg"
  local got=$?
  if [ "$got" != "$want" ]; then fail "$* -> exit $got, not $want"; return; fi
  grep -q -- "$pattern" "$work/msg" || { fail "$*: no message like '$pattern': $(cat "$work/msg")"; return; }
  [ -z "$(ls -A "$work/err")" ] || { fail "$*: left $(ls -A "$work/err")"; return; }
  ok "exit $want: $(head -n 1 "$work/msg")"
}
expect_error 3 "unknown voice" --voice "No Such Voice" "$work/text.txt" "$work/err/a.wav"
expect_error 4 "cannot read" "$work/missing.txt" "$work/err/a.wav"
cp "$work/text.txt" "$work/plain.t2s"
expect_error 4 "not a Narrix document" "$work/plain.t2s" "$work/err/a.wav"
expect_error 5 "cannot write" "$work/text.txt" "$work/err/no/such/folder/a.wav"
expect_error 2 "format" "$work/text.txt" "$work/err/a.xyz"
expect_error 2 "--volume" --volume 101 "$work/text.txt" "$work/err/a.wav"
expect_error 2 "INPUT and OUTPUT" "$work/text.txt"
# An unknown option is unknown wherever it stands, also last, where a value would be.
expect_error 2 "unknown option '--bogus'" --bogus "$work/text.txt" "$work/err/a.wav"
expect_error 2 "unknown option '--bogus'" "$work/text.txt" "$work/err/a.wav" --bogus
expect_error 2 "unknown option '--bogus'" --bogus=1 "$work/text.txt" "$work/err/a.wav"
# Input that is no text, or has nothing to say.
expect_error 4 "not a text, book or document" "$export_bin" "$work/err/a.wav"
: >"$work/empty.txt"
expect_error 4 "is empty" "$work/empty.txt" "$work/err/a.wav"
printf ' ... !?\n\n\t' >"$work/silent.txt"
expect_error 4 "nothing to say" "$work/silent.txt" "$work/err/a.wav"
printf '' | expect_error 4 "is empty" - "$work/err/a.wav"

# A library the format needs that cannot be loaded is named (hidden here in a mount
# namespace of its own, where the system allows one).
# A build that loads the sound file library at the start (ThreadSanitizer's) cannot start
# without it at all: there the case does not arise.
lame=$(ldconfig -p | awk '/libmp3lame\.so\.0 .*x86-64/ { print $NF; exit }')
if ldd "$export_bin" | grep -q libsndfile; then
  echo "skipped: the missing codec (this build loads libsndfile at the start)"
elif [ -n "$lame" ] && unshare -rm true 2>/dev/null; then
  mkdir -p "$work/err"
  unshare -rm sh -c 'mount --bind /dev/null "$(realpath "$1")" && exec "$2" "$3" "$4"' sh "$lame" "$export_bin" \
    "$work/text.txt" "$work/err/a.mp3" >"$work/out" 2>"$work/msg"
  status=$?
  [ "$status" = 6 ] && grep -q "cannot write MP3 audio: libmp3lame.so.0 is missing" "$work/msg" &&
    [ -z "$(ls -A "$work/err")" ] && ok "a missing codec library is named: $(tail -n 1 "$work/msg")" ||
    fail "missing codec: exit $status, $(cat "$work/msg")"
else
  echo "skipped: the missing codec (no libmp3lame.so.0, or no mount namespace for this user)"
fi

# An interrupted export leaves no file, and an existing one as it was. A job started
# with & here ignores SIGINT, as a shell without job control has it (and narrix-export
# leaves it ignored then): as_in_a_terminal runs a command with SIGINT as a terminal's
# shell has it, `new_session` in a process group of its own (the command's pid is $!).
as_in_a_terminal=(python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
if sys.argv[1] == "new_session": os.setsid()
os.execvp(sys.argv[2], sys.argv[2:])')
# rendering: waits until an export has its temporary file in the folder.
rendering() {
  for _ in $(seq 100); do
    compgen -G "$work/err/.narrix-export-*" >/dev/null && return 0
    sleep 0.05
  done
  return 1
}
for _ in $(seq 2000); do cat "$work/text.txt"; done >"$work/long.txt"
echo old >"$work/err/keep.wav"
"${as_in_a_terminal[@]}" same "$export_bin" "$work/long.txt" "$work/err/keep.wav" 2>/dev/null &
pid=$!
rendering
kill -INT $pid
wait $pid
status=$?
[ "$status" = 130 ] && [ "$(cat "$work/err/keep.wav")" = old ] && [ "$(ls -A "$work/err")" = keep.wav ] &&
  ok "interrupted: ended by SIGINT, old file kept, nothing else" ||
  fail "interrupted export: exit $status, $(ls -A "$work/err")"
"$export_bin" "$work/long.txt" "$work/err/term.wav" 2>/dev/null &
pid=$!
rendering
kill -TERM $pid
wait $pid
status=$?
[ "$status" = 143 ] && [ "$(ls -A "$work/err")" = keep.wav ] && ok "SIGTERM: ended by it, no file" ||
  fail "SIGTERM: exit $status, $(ls -A "$work/err")"
# Ctrl+C in a terminal reaches the loop's whole process group: the loop stops there.
"${as_in_a_terminal[@]}" new_session bash -c 'for i in 1 2 3; do "$1" "$2" "$3/loop$i.wav" 2>/dev/null; echo "$i" >>"$3/../ran"; done' \
  loop "$export_bin" "$work/long.txt" "$work/err" &
loop=$!
rendering
kill -INT -- -$loop
wait $loop
[ ! -e "$work/ran" ] && [ "$(ls -A "$work/err")" = keep.wav ] && ok "Ctrl+C stops a shell loop over files" ||
  fail "the loop went on after Ctrl+C: ran $(cat "$work/ran" 2>/dev/null), $(ls -A "$work/err")"

# The speech engines' process killed while it renders: exit 1 with the message, no
# file left, the old one as it was.
"$export_bin" "$work/long.txt" "$work/err/keep.wav" 2>"$work/msg" &
pid=$!
worker=
for _ in $(seq 100); do
  worker=$(pgrep -P $pid)
  [ -n "$worker" ] && break
  sleep 0.05
done
# Once the rendering is under way (its hidden file is there), every engine process it
# has: the one that listed the voices and the one that renders may be two.
for _ in $(seq 200); do
  compgen -G "$work/err/.narrix-export*" >/dev/null && break
  sleep 0.05
done
sleep 0.3
kill -KILL $(pgrep -P $pid) $worker 2>/dev/null
wait $pid
status=$?
[ "$status" = 1 ] && grep -q "the voice stopped unexpectedly" "$work/msg" && [ "$(cat "$work/err/keep.wav")" = old ] &&
  [ "$(ls -A "$work/err")" = keep.wav ] && ok "a killed voice: exit 1, $(tail -n 1 "$work/msg")" ||
  fail "a killed voice: exit $status, $(cat "$work/msg"), $(ls -A "$work/err")"

# `make install` puts narrix-export beside narrix, and the installed one finds its voices.
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null && [ -x "$prefix/bin/narrix-export" ] &&
  ok "installed as bin/narrix-export" || fail "narrix-export is not installed"
"$prefix/bin/narrix-export" "$work/text.txt" "$work/installed.wav" && longer "$(seconds "$work/installed.wav")" 2 &&
  ok "the installed narrix-export speaks" || fail "the installed narrix-export does not speak"

exit $((failures > 0))
