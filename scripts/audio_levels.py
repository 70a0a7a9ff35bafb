#!/usr/bin/env python3
"""Levels of a --record-audio dump (unsigned 8-bit stereo at 88320 Hz, 1380 bytes a race tick).

    scripts/audio_levels.py DUMP [WINDOW_SECONDS]

Prints, for each window, the peak and RMS in dBFS, the clipped samples (bytes 0 and 255) and the
share of the energy in five frequency bands; then the totals. For listening to a dump without ears.
"""
import cmath
import math
import sys

RATE = 88320
BANDS = [(0, 100), (100, 400), (400, 1600), (1600, 6400), (6400, RATE / 2)]


def dbfs(x):
    return 20 * math.log10(x / 127) if x > 0 else float("-inf")


def fft(a):
    n = len(a)
    if n == 1:
        return a
    even, odd = fft(a[0::2]), fft(a[1::2])
    turned = [cmath.exp(-2j * math.pi * k / n) * odd[k] for k in range(n // 2)]
    return [even[k] + turned[k] for k in range(n // 2)] + [even[k] - turned[k] for k in range(n // 2)]


def band_shares(mono):
    """Energy share of each band over the largest power-of-two stretch of mono, Hann-windowed."""
    n = 1
    while n * 2 <= len(mono) and n < 16384:
        n *= 2
    if n < 256:
        return None
    mean = sum(mono[:n]) / n
    x = [complex((v - mean) * (0.5 - 0.5 * math.cos(2 * math.pi * i / n))) for i, v in enumerate(mono[:n])]
    power = [abs(c) ** 2 for c in fft(x)[: n // 2]]
    total = sum(power) or 1
    step = RATE / n
    return [sum(power[int(lo / step) : int(hi / step)]) / total for lo, hi in BANDS]


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    data = open(sys.argv[1], "rb").read()
    window = float(sys.argv[2]) if len(sys.argv) == 3 else 1.0
    frames = len(data) // 2
    step = max(1, int(window * RATE))
    print(f"{sys.argv[1]}: {frames / RATE:.2f} s, {len(data) % 1380} bytes past the last whole tick")
    print("   from     peak      rms  clipped  " + "  ".join(f"{lo:.0f}-{hi:.0f} Hz" for lo, hi in BANDS))
    all_clipped, all_peak, all_square = 0, 0, 0
    for start in range(0, frames, step):
        chunk = data[2 * start : 2 * min(frames, start + step)]
        values = [b - 128 for b in chunk]
        clipped = sum(1 for b in chunk if b in (0, 255))
        peak = max(abs(v) for v in values)
        square = sum(v * v for v in values)
        all_clipped, all_peak, all_square = all_clipped + clipped, max(all_peak, peak), all_square + square
        shares = band_shares([(values[i] + values[i + 1]) / 2 for i in range(0, len(values) - 1, 2)])
        bands = "  ".join(f"{100 * s:8.1f}%" for s in shares) if shares else ""
        rms = math.sqrt(square / len(values))
        print(f"{start / RATE:6.2f} s {dbfs(peak):6.1f}   {dbfs(rms):6.1f}  {clipped:7d}  {bands}")
    if frames:
        print(f"total: peak {dbfs(all_peak):.1f} dBFS, rms {dbfs(math.sqrt(all_square / (2 * frames))):.1f} dBFS, "
              f"{all_clipped} clipped samples")


if __name__ == "__main__":
    main()
