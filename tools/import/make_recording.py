#!/usr/bin/env python3
"""make_recording.py OUT.wav: a long recording as an author makes one, for import's tests.

Eight footsteps of uneven loudness in one 48 kHz 24-bit stereo file, after 300 ms of room
noise: decaying low-passed noise bursts over a faint noise floor. Always the same bytes.
"""
import math
import random
import struct
import sys

RATE = 48000
ONSETS = [0.30, 0.82, 1.31, 1.87, 2.36, 2.90, 3.41, 3.95]
GAINS = [0.5, 0.2, 0.6, 0.3, 0.45, 0.15, 0.55, 0.35]


def main():
    rng = random.Random(15)
    frames = int(4.6 * RATE)
    left = [1e-4 * rng.gauss(0, 1) for _ in range(frames)]
    right = [1e-4 * rng.gauss(0, 1) for _ in range(frames)]
    for onset, gain in zip(ONSETS, GAINS):
        start = int(onset * RATE)
        low = 0.0
        for i in range(start, min(frames, start + int(0.35 * RATE))):
            ms = 1000.0 * (i - start) / RATE
            envelope = min(1.0, ms / 0.5) * math.exp(-ms / 45.0)
            low += 0.35 * (rng.gauss(0, 1) - low)  # a heel on grass: more thud than hiss
            left[i] += gain * envelope * low
            right[i] += 0.8 * gain * envelope * low
    data = bytearray()
    for l, r in zip(left, right):
        for v in (l, r):
            code = max(-(1 << 23), min((1 << 23) - 1, int(round(v * (1 << 23)))))
            data += struct.pack("<i", code)[:3]
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 1,
                         2, RATE, RATE * 6, 6, 24, b"data", len(data))
    with open(sys.argv[1], "wb") as out:
        out.write(header + data)


if __name__ == "__main__":
    main()
