#!/usr/bin/env python3
"""Seed inputs that the generated data does not hold as files of their own: gzip members, whole
track folders in the track target's "@@"-separated form, and the race server's datagrams for the
network client (a state byte, then datagrams after their 16-bit lengths), and a crowded lines file.
Deterministic."""
import gzip
import os
import struct
import sys

data, out = sys.argv[1], sys.argv[2]
TRACK_FILES = ["terrain.hf", "tilemap", "tileinfo", "timing_gates", "flaggers", "billboards", "statues",
               "lighting", "decals"]
for sub in ("gzip", "track", "net"):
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


def words(*values):
    return b"".join(struct.pack("<I", v & 0xFFFFFFFF) for v in values)


FRAME = bytes(range(39))
HASH = bytes(20)
DATAGRAMS = {
    "full": bytes([1]),
    "welcome": bytes([2]) + words(2, 0x01020304, 5),
    "race_info": bytes([4]) + words(7, 0, 3, 1664) + HASH + b"quarry",
    "rider_info": bytes([6]) + words(7, 3) + b"kite250f(2009)|a|b|c|d\n12\nRider",
    "start": bytes([8]) + words(7, 0) + b"m\n1\nMe",
    "clock": bytes([10]) + words(7, 100, 96),
    "state": bytes([11]) + words(7, 100, 96, 2, 453 - 5 + 3, 50) + FRAME + words(63, 51) + FRAME,
    "nothing": bytes([13]) + words(1),
    "new_race": bytes([14]) + words(8),
    "disconnected": bytes([15]),
    "reason": bytes([16]) + b"Race over",
    "text": bytes([17]) + words(0) + bytes([19]) + b"hello",
    "gates": bytes([17]) + words(1) + bytes([21]) + words(7, 2, 3, 0, 500, 63, 1, 900),
    "setting": bytes([17]) + words(2) + bytes([24]) + b"off_course_bias 12",
    "no_arcade": bytes([17]) + words(3) + bytes([24]) + b"no_arcade",
    "ack": bytes([18]) + words(0),
}
# The first byte: the state by its place in 0, 3, 9, 11, 14, 15; the high bit gives the client a slot.
STATES = {"greeting": 0, "introducing": 1, "started": 2, "racing": 3, "restarting": 4, "leaving": 5}
for state_name, state in STATES.items():
    for name, d in DATAGRAMS.items():
        with open(os.path.join(out, "net", f"{state_name}-{name}"), "wb") as f:
            f.write(bytes([state | 128]) + struct.pack("<H", len(d)) + d)
# The reliables out of order, twice each, in one input.
seq = b""
for s in (1, 1, 0, 3, 2):
    d = bytes([17]) + words(s) + bytes([19]) + b"line"
    seq += struct.pack("<H", len(d)) + d
with open(os.path.join(out, "net", "racing-reliables"), "wb") as f:
    f.write(bytes([3 | 128]) + seq)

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
