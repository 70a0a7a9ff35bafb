#!/usr/bin/env python3
"""Fails when a source file includes, or a library links, a folder above its own layer.

Every dependency points down the list below; tools/, bench/ and tests/ sit above all of them.
A lower layer reaches a higher one only through a record of function pointers that it owns, with
harmless defaults, filled by program/ at start-up. The track editor sits above the shell: the main
loop reaches it through game/'s `ed_hooks` (keys, step, view, letting go of a stroke), and the track
loader tells it of loads and frees through world/'s `track_load_hooks`; the editor calls down into
game/, world/ and services/ plainly.
"""
import os
import re
import sys

LAYERS = ["platform", "common", "services", "world", "bike", "race", "autopilot", "game", "editor",
          "program"]
RANK = {name: i for i, name in enumerate(LAYERS)}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"')
LIBRARY = re.compile(r'skarvel_library\(\s*([a-z_]+)([^)]*)\)')


def main(root):
    faults = []
    for folder in LAYERS:
        top = os.path.join(root, folder)
        if not os.path.isdir(top):
            continue
        for name in sorted(os.listdir(top)):
            path = os.path.join(top, name)
            if name.endswith((".cpp", ".h")):
                with open(path, encoding="utf-8", errors="replace") as f:
                    for n, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m and m.group(1) in RANK and RANK[m.group(1)] > RANK[folder]:
                            faults.append(f"{folder}/{name}:{n}: includes {m.group(1)}/, a higher layer")
            elif name == "CMakeLists.txt":
                with open(path, encoding="utf-8") as f:
                    for m in LIBRARY.finditer(f.read()):
                        for dep in m.group(2).split():
                            if dep in RANK and RANK[dep] >= RANK[folder]:
                                faults.append(f"{folder}/CMakeLists.txt: {m.group(1)} links {dep}, "
                                              "not a lower layer")
    for fault in faults:
        print(fault)
    print(f"layer check: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
