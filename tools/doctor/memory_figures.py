#!/usr/bin/env python3
"""The doctor's peak memory against the number of takes in one bank.

usage: memory_figures.py DOCTOR [--takes 10000 40000] [--scratch DIR] [--limit-mib 384]

Builds an install whose concrete walk_l bank holds that many takes (hard links of one 0.2 s
tone, 17.7 KB: a typical short take) beside a full set of the other patterns, runs the
doctor on it and prints its peak resident size and time. Exit status 1 when a run passes
the limit (MiB), so that it can stand as a check."""
import argparse
import math
import os
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

PATTERNS = ["walk_l", "walk_r", "run_l", "run_r", "sprint_l", "sprint_r", "jump", "land"]


def tone_wav(seconds: float = 0.2, rate: int = 44100) -> bytes:
    frames = int(seconds * rate)
    data = b"".join(struct.pack("<h", int(3000 * math.sin(2 * math.pi * 440 * n / rate)))
                    for n in range(frames))
    fmt = struct.pack("<HHIIHH", 1, 1, rate, 2 * rate, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def build_install(root: Path, takes: int) -> None:
    if root.exists():
        shutil.rmtree(root)
    concrete = root / "sounds" / "concrete"
    concrete.mkdir(parents=True)
    source = root / "take.wav"
    source.write_bytes(tone_wav())
    for pattern in PATTERNS:
        for n in range(1, 4):
            os.link(source, concrete / f"{pattern}_{n:02}.wav")
    for n in range(takes):
        os.link(source, concrete / f"walk_l_x{n:05}.wav")


def peak_of(command) -> tuple:
    started = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    return usage.ru_maxrss * 1024, time.monotonic() - started, os.waitstatus_to_exitcode(status)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("doctor", type=Path)
    parser.add_argument("--takes", type=int, nargs="+", default=[10000, 40000])
    parser.add_argument("--scratch", type=Path)
    parser.add_argument("--limit-mib", type=int, default=384)
    args = parser.parse_args()
    scratch = args.scratch or Path(tempfile.mkdtemp(prefix="doctor-memory-"))
    over = False
    for takes in args.takes:
        root = scratch / f"takes-{takes}"
        build_install(root, takes)
        peak, seconds, status = peak_of(
            [str(args.doctor), "--module-dir", str(root), "--host-dir", str(root)])
        mib = peak / (1 << 20)
        over |= mib > args.limit_mib
        print(f"{takes:>6} extra takes in one bank: peak {mib:7.1f} MiB, "
              f"{1024 * mib / max(1, takes):6.2f} KiB per take, {seconds:5.1f} s, exit {status}",
              flush=True)
        shutil.rmtree(root)
    if args.scratch is None:
        shutil.rmtree(scratch)
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
