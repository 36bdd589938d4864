#!/usr/bin/env python3
"""Splits a recording into runs of sound and silence. Prints the runs as
'sound START-END' lines (seconds) and exits 0. Word gaps shorter than --join
seconds are joined into one run, so a run is a stretch of speech."""
import argparse
import array
import math
import wave

parser = argparse.ArgumentParser()
parser.add_argument("wav")
parser.add_argument("--block", type=float, default=0.05)
parser.add_argument("--loud", type=float, default=150.0, help="RMS that counts as sound")
parser.add_argument("--join", type=float, default=0.8)
args = parser.parse_args()

with wave.open(args.wav) as w:
    rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
    assert width == 2, "16-bit recordings only"
    samples = array.array("h", w.readframes(w.getnframes()))
per_block = int(rate * args.block) * channels
runs = []
for i in range(0, len(samples), per_block):
    block = samples[i:i + per_block]
    if not block:
        break
    rms = math.sqrt(sum(s * s for s in block) / len(block))
    t = i / channels / rate
    if rms >= args.loud:
        if runs and t - runs[-1][1] <= args.join:
            runs[-1][1] = t + args.block
        else:
            runs.append([t, t + args.block])
total = len(samples) / channels / rate
print(f"length {total:.2f}")
for start, end in runs:
    print(f"sound {start:.2f}-{end:.2f}")
