#!/usr/bin/env python3
"""Peaks of recorded game output: signed 16-bit little-endian stereo at 44.1 kHz, as SDL's disk
audio driver writes it. Prints one line of figures for each file:

  samples at full scale (32767 or -32768), the seconds that hold at least one of them, the peak
  (largest magnitude), the RMS over the whole file and over its loudest second.

Usage: sound_peaks.py FILE [SKIP_SECONDS] [SECONDS]
  SKIP_SECONDS  seconds left out at the start (default 0); SECONDS  at most this much read after them.
"""
import array
import math
import sys

RATE = 44100


def figures(path, skip=0.0, seconds=None):
    data = array.array("h")
    with open(path, "rb") as f:
        raw = f.read()
    data.frombytes(raw[: len(raw) // 4 * 4])
    if sys.byteorder != "little":
        data.byteswap()
    first = int(skip * RATE) * 2
    last = len(data) if seconds is None else min(len(data), first + int(seconds * RATE) * 2)
    data = data[first:last]
    window = RATE * 2
    full = 0
    full_seconds = 0
    peak = 0
    total = 0.0
    loudest = 0.0
    for at in range(0, len(data), window):
        part = data[at : at + window]
        at_full = sum(1 for v in part if v >= 32767 or v <= -32768)
        full += at_full
        full_seconds += at_full > 0
        peak = max(peak, max(part, default=0), -min(part, default=0))
        energy = math.fsum(float(v) * v for v in part)
        total += energy
        if len(part) == window:
            loudest = max(loudest, math.sqrt(energy / len(part)))
    rms = math.sqrt(total / len(data)) if data else 0.0
    return {
        "seconds": len(data) / 2 / RATE,
        "full_scale": full,
        "full_seconds": full_seconds,
        "peak": peak,
        "rms": rms,
        "loudest_second_rms": loudest,
    }


def main():
    if len(sys.argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    skip = float(sys.argv[2]) if len(sys.argv) > 2 else 0.0
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else None
    f = figures(sys.argv[1], skip, seconds)
    print("seconds %.1f full_scale %d full_seconds %d peak %d rms %.0f loudest_second_rms %.0f"
          % (f["seconds"], f["full_scale"], f["full_seconds"], f["peak"], f["rms"], f["loudest_second_rms"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
