#!/usr/bin/env python3
"""Checks the timed text beside WAV files against their sound: each cue that starts a
sentence (the cue before it ends one) must start where the sound comes back after the
sentence's pause, within 20 ms. A word that starts with a stop consonant (p, t, k, b,
d, g; a number) starts with the silence of its closure, which the sound's return does
not show: such cues are left out. Usage: cue_onsets.py FILE.wav... (FILE.srt beside each)."""
import array
import re
import sys
import wave

TOLERANCE_MS = 20
QUIET = 300  # below this, a sample is quiet


def onset_near(x, rate, c):
    """The end of the quiet stretch (40 ms or more) nearest sample c, or None."""
    need, run, best = int(0.04 * rate), 0, None
    for i in range(max(0, c - int(0.3 * rate)), min(len(x), c + int(0.3 * rate))):
        if abs(x[i]) < QUIET:
            run += 1
            continue
        if run >= need and (best is None or abs(i - c) < abs(best - c)):
            best = i
        run = 0
    return best


def main():
    worst, checked = 0.0, 0
    for path in sys.argv[1:]:
        w = wave.open(path)
        rate = w.getframerate()
        x = array.array("h", w.readframes(w.getnframes()))
        cues = re.findall(r"(\d\d):(\d\d):(\d\d),(\d\d\d) --> .*\n((?:.+\n)+)", open(path[:-4] + ".srt").read())
        for before, cue in zip(cues, cues[1:]):
            if not re.search(r"[.!?]\s*$", before[4]) or re.match(r"[pbtdkgcqPBTDKGCQ0-9]", cue[4]):
                continue
            h, m, s, ms = map(int, cue[:4])
            c = (((h * 60 + m) * 60 + s) * 1000 + ms) * rate // 1000
            onset = onset_near(x, rate, c)
            if onset is None:
                print("no pause before the cue at %s in %s" % (cue[:4], path))
                return 1
            checked += 1
            worst = max(worst, abs(onset - c) * 1000 / rate)
    print("   %d sentence cues, the farthest %.1f ms from the sound's start" % (checked, worst))
    return 0 if checked and worst <= TOLERANCE_MS else 1


sys.exit(main())
