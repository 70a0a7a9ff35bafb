#!/usr/bin/env python3
"""Seed inputs that the generated data does not hold as files of their own: gzip members and whole
track folders in the track target's "@@"-separated form. Deterministic (no time stamps)."""
import gzip
import os
import sys

data, out = sys.argv[1], sys.argv[2]
TRACK_FILES = ["terrain.hf", "tilemap", "tileinfo", "timing_gates", "flaggers", "billboards", "statues",
               "lighting", "decals"]
for sub in ("gzip", "track"):
    os.makedirs(os.path.join(out, sub), exist_ok=True)
for track in ("quarry", "meadow"):
    folder = os.path.join(data, track)
    parts = []
    for name in TRACK_FILES:
        path = os.path.join(folder, name)
        parts.append(open(path, "rb").read() if os.path.exists(path) else b"")
    with open(os.path.join(out, "track", track), "wb") as f:
        f.write(b"\n@@\n".join(parts))
    for name in ("timing_gates", "statues", "tilemap"):
        raw = open(os.path.join(folder, name), "rb").read()
        with open(os.path.join(out, "gzip", f"{track}-{name}.gz"), "wb") as f:
            f.write(gzip.compress(raw, mtime=0))

# A crowded first-lap segment: 45 long lines side by side that never cross (the thinning's worst
# ordinary case).
os.makedirs(os.path.join(out, "lines"), exist_ok=True)
with open(os.path.join(out, "lines", "crowded_long_lines"), "w") as f:
    f.write("ct03 2\n45\n")
    for i in range(45):
        f.write("1600 100 %d 0 100 %d 0 0 0\n" % (200 + i, 300 + i))
        for k in range(1600):
            f.write("[%d 1 %g] 30 0\n" % (4 * i + (k % 2), 2.5 * k))
    f.write("0\n")
