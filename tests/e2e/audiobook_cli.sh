#!/usr/bin/env bash
# narrix-export's audiobook exports of a book the test makes (an EPUB of four chapters
# of growing length, titles that are no file names as they are): a file per chapter,
# named, numbered and tagged (read back by mutagen and a RIFF walk, not by libsndfile),
# with timed text whose cue times meet the sound; the chapters' lengths add up to the
# single file's; --jobs 2 writes the files of --jobs 1 sample for sample; an interrupt
# and a full disk leave none of the export's files; progress only on a terminal.
set -u
here=$(dirname "$(realpath "$0")")
source "$here/narrix_export.bash"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
mkdir -p "$HOME"

"$build/tests/fixtures/import_fixture_files" book "$work/book.epub" 4 4 || { echo "FAIL: no book"; exit 1; }
names=("01 - The Beginning 1" "02 - Rain-Shine- A Walk 2" "03 - Hidden Door 3" "04 - Letters 4")
titles=("The Beginning 1" "Rain/Shine: A Walk? 2" ".Hidden Door 3" "Letters 4")

# Every file there is, hidden ones too, one a line.
listing() { (cd "$1" && ls -A | sort); }
expected() { for n in "${names[@]}"; do for e in "$@"; do echo "$n.$e"; done; done | sort; }

# MP3 by chapter with WebVTT, two at once: names, order, tags, timed text.
if "$export_bin" --split chapters --timed-text vtt --format mp3 --jobs 2 "$work/book.epub" "$work/mp3" \
  2>"$work/msg" && [ ! -s "$work/msg" ]; then
  ok "split by chapters to MP3, nothing on stderr (not a terminal)"
else
  fail "split to MP3: $(cat "$work/msg")"
fi
[ "$(listing "$work/mp3")" = "$(expected mp3 vtt)" ] && ok "file names" || fail "file names: $(listing "$work/mp3")"
/usr/bin/python3 - "$work/mp3" "${titles[@]}" <<'PY' && ok "MP3 tags (mutagen)" || fail "MP3 tags"
import sys, glob, mutagen
folder, titles = sys.argv[1], sys.argv[2:]
files = sorted(glob.glob(folder + "/*.mp3"))
assert len(files) == 4, files
for i, f in enumerate(files):
    t = mutagen.File(f).tags
    got = (str(t["TIT2"]), str(t["TALB"]), str(t["TPE1"]), str(t["TRCK"]))
    want = (titles[i], "The Test Audiobook", "Narrix Tests", "%d/4" % (i + 1))
    assert got == want, (f, got, want)
    assert any("voice" in str(v) for k, v in t.items() if k.startswith("COMM")), (f, t.keys())
PY
python3 - "$work/mp3" <<'PY' && ok "WebVTT: sentences with word times, in order" || fail "WebVTT"
import sys, glob, re
for f in sorted(glob.glob(sys.argv[1] + "/*.vtt")):
    text = open(f).read()
    assert text.startswith("WEBVTT\n\n"), f
    times = re.findall(r"(\d\d):(\d\d):(\d\d)\.(\d\d\d) --> (\d\d):(\d\d):(\d\d)\.(\d\d\d)", text)
    assert len(times) >= 4, (f, text)
    ms = lambda h, m, s, x: ((int(h) * 60 + int(m)) * 60 + int(s)) * 1000 + int(x)
    last = -1
    for t in times:
        a, b = ms(*t[:4]), ms(*t[4:])
        assert last <= a < b, (f, t)
        last = a
    assert re.search(r"\w+ <\d\d:\d\d:\d\d\.\d\d\d>\w+", text), f
PY

# WAV, one at a time and two at once; and the whole book as one file.
"$export_bin" --split chapters --timed-text srt --jobs 1 "$work/book.epub" "$work/one" 2>"$work/msg" || fail "jobs 1: $(cat "$work/msg")"
"$export_bin" --split chapters --timed-text lrc --jobs 2 "$work/book.epub" "$work/two" 2>"$work/msg" || fail "jobs 2: $(cat "$work/msg")"
"$export_bin" --jobs 1 "$work/book.epub" "$work/whole.wav" 2>"$work/msg" || fail "one file: $(cat "$work/msg")"
same=0
for n in "${names[@]}"; do cmp -s "$work/one/$n.wav" "$work/two/$n.wav" && same=$((same + 1)); done
[ $same = 4 ] && ok "--jobs 2 writes the files of --jobs 1" || fail "--jobs 2 differs from --jobs 1 ($same of 4 the same)"
python3 - "$work/whole.wav" "$work/one"/*.wav <<'PY' && ok "chapters add up to the single file within 0.5 %" || fail "durations"
import sys, wave
d = lambda f: (lambda w: w.getnframes() / w.getframerate())(wave.open(f))
whole, parts = d(sys.argv[1]), sum(d(f) for f in sys.argv[2:])
print("   whole %.2f s, chapters %.2f s" % (whole, parts))
assert abs(whole - parts) <= 0.005 * whole
PY
python3 - "$work/one" "${titles[@]}" <<'PY' && ok "WAV tags (INFO chunk, read by a RIFF walk)" || fail "WAV tags"
import sys, glob, struct
folder, titles = sys.argv[1], sys.argv[2:]
for i, f in enumerate(sorted(glob.glob(folder + "/*.wav"))):
    data = open(f, "rb").read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE"
    at, info = 12, {}
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if cid == b"LIST" and data[at + 8:at + 12] == b"INFO":
            p = at + 12
            while p < at + 8 + size:
                k, n = data[p:p + 4].decode(), struct.unpack("<I", data[p + 4:p + 8])[0]
                info[k] = data[p + 8:p + 8 + n].rstrip(b"\0").decode()
                p += 8 + n + (n & 1)
        at += 8 + size + (size & 1)
    assert at == len(data), (f, at, len(data))
    want = {"INAM": titles[i], "IPRD": "The Test Audiobook", "IART": "Narrix Tests", "ITRK": str(i + 1)}
    assert all(info.get(k) == v for k, v in want.items()), (f, info)
    assert "voice" in info.get("ICMT", ""), info
PY
[ "$(listing "$work/two")" = "$(expected wav lrc)" ] && grep -q '^\[00:0[0-9]\.[0-9][0-9]\][A-Z]' "$work/two/${names[1]}.lrc" &&
  ok "LRC beside each file" || fail "LRC: $(listing "$work/two")"
# A cue that starts a sentence starts where the sound comes back after the sentence's pause.
python3 "$here/cue_onsets.py" "$work/one"/*.wav && ok "cue times meet the sound within 20 ms" || fail "cue times"

# Progress: on a terminal, the chapter and the time left.
if command -v script >/dev/null; then
  script -qec "'$export_bin' --split chapters --jobs 1 '$work/book.epub' '$work/tty'" "$work/typescript" >/dev/null
  grep -q "chapter [0-9] of 4" "$work/typescript" && ok "progress on a terminal" || fail "no progress: $(cat "$work/typescript")"
fi

# Interrupted (SIGTERM: a background job ignores SIGINT): every file of the export
# goes, the finished chapters too.
"$build/tests/fixtures/import_fixture_files" book "$work/long.epub" 4 40
"$export_bin" --split chapters --timed-text srt --jobs 2 "$work/long.epub" "$work/stop" 2>"$work/msg" &
pid=$!
for _ in $(seq 600); do
  [ -n "$(ls "$work/stop" 2>/dev/null)" ] && break
  sleep 0.05
done
finished=$(ls "$work/stop" 2>/dev/null | wc -l)
kill -TERM $pid
wait $pid
status=$?
if [ $status = 143 ] && [ "$finished" -ge 1 ] && [ -z "$(ls -A "$work/stop")" ]; then
  ok "interrupted after $finished file(s): nothing left"
else
  fail "interrupt: status $status, $finished finished, left: $(ls -A "$work/stop")"
fi

# The disk fills at the second chapter (a soft file size limit stands in for it; the
# engine worker lifts it for itself).
mkdir "$work/full"
(
  ulimit -S -f 1000
  trap '' XFSZ
  exec "$export_bin" --split chapters --timed-text srt --jobs 1 "$work/book.epub" "$work/full"
) 2>"$work/msg"
status=$?
if [ $status = 5 ] && grep -q "disk is full" "$work/msg" && [ -z "$(ls -A "$work/full")" ]; then
  ok "full disk: $(cat "$work/msg"); nothing left"
else
  fail "full disk: status $status, '$(cat "$work/msg")', left: $(ls -A "$work/full")"
fi

# A file every minute, cut at sentence ends; several inputs, each an export of its own.
"$export_bin" --split minutes=1 --format flac "$work/long.epub" "$work/minutes" 2>"$work/msg" || fail "minutes: $(cat "$work/msg")"
count=$(ls "$work/minutes" | wc -l)
[ "$count" -ge 3 ] && [ "$(ls "$work/minutes" | head -1)" = "01 - The Test Audiobook (part 1).flac" ] &&
  ok "a file every minute: $count files" || fail "minutes: $(ls "$work/minutes")"
printf 'A short note.\n' >"$work/note.txt"
"$export_bin" --format ogg "$work/note.txt" "$work/book.epub" "$work/batch" 2>"$work/msg" &&
  [ "$(listing "$work/batch")" = "$(printf 'book.ogg\nnote.ogg')" ] && ok "several inputs" ||
  fail "several inputs: $(cat "$work/msg"); $(listing "$work/batch" 2>&1)"

for bad in "--split parts" "--split minutes=0" "--timed-text ass" "--jobs 0"; do
  # shellcheck disable=SC2086
  "$export_bin" $bad "$work/book.epub" "$work/bad" 2>"$work/msg"
  status=$?
  [ $status = 2 ] && [ ! -e "$work/bad" ] && ok "$bad refused" || fail "$bad: status $status, $(cat "$work/msg")"
done
[ $failures = 0 ]
