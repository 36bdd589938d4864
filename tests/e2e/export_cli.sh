#!/usr/bin/env bash
# narrix-export from a shell, with no display: a document, a text file and standard
# input into sound files; the options taking effect; the errors a script relies on
# (message, exit status, no file left), an interrupted export, a voice whose process is
# killed while it renders; no GTK linked; and `make install` putting it beside narrix,
# with the engines' worker where the installed program finds it.
set -u
build=$(dirname "$(realpath "${1:?usage: export_cli.sh path/to/narrix}")")
export_bin=$build/narrix-export
work=$(mktemp -d /tmp/narrix-export-e2e.XXXXXX)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok   $*"; }
seconds() { soxi -D "$1" 2>/dev/null || echo 0; }
longer() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

# No GTK (nor any display library) in the program.
if ldd "$export_bin" | grep -i gtk; then fail "narrix-export links GTK"; else ok "no GTK linked"; fi

"$export_bin" --list-voices >"$work/voices" || fail "--list-voices failed"
grep -qx "English (Great Britain)" "$work/voices" && ok "--list-voices" || fail "--list-voices lacks English (Great Britain)"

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

# An interrupted export leaves no file, and an existing one as it was.
for _ in $(seq 2000); do cat "$work/text.txt"; done >"$work/long.txt"
echo old >"$work/err/keep.wav"
"$export_bin" "$work/long.txt" "$work/err/keep.wav" 2>/dev/null &
pid=$!
sleep 0.5
kill -INT $pid
wait $pid
status=$?
[ "$status" = 1 ] && [ "$(cat "$work/err/keep.wav")" = old ] && [ "$(ls -A "$work/err")" = keep.wav ] &&
  ok "interrupted: exit 1, old file kept, nothing else" || fail "interrupted export: exit $status, $(ls -A "$work/err")"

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
sleep 0.3
kill -KILL $worker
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
