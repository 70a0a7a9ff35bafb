#!/usr/bin/env python3
"""Fails when a source file includes, or a library links, a folder above its own layer; given a build
folder, also when a library's code calls a function that only a higher layer's library defines (a local
declaration of a higher layer's function gets past the include check, not past this one).

Every dependency points down the list below; tools/, bench/ and tests/ sit above all of them. A lower
layer reaches a higher one only through a record of function pointers it owns, filled at start-up:
common/imports.h for the shell's services, and the records the layers declare for their own seams.
The track editor sits above the shell: the main loop reaches it through game/'s `ed_hooks` (keys,
step, view, letting go of a stroke), and the track loader tells it of loads and frees through
world/'s `track_load_hooks`; the editor calls down into game/, world/ and services/ plainly.

Usage: check_layers.py SOURCE_ROOT [BUILD_DIR]
"""
import os
import re
import subprocess
import sys

LAYERS = ["platform", "common", "services", "world", "bike", "race", "autopilot", "game", "editor",
          "program"]
RANK = {name: i for i, name in enumerate(LAYERS)}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"')
LIBRARY = re.compile(r'skarvel_library\(\s*([a-z_]+)([^)]*)\)')
# Strong definitions only: inline and template code (weak) is defined in every library that uses it.
STRONG = set("TDBRG")


def source_faults(root):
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
    return faults


def archive_symbols(path):
    """(strongly defined, undefined) global symbols of a static library."""
    out = subprocess.run(["nm", "-g", "--format=posix", path], capture_output=True, text=True,
                         check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2 or parts[0].endswith(":"):
            continue
        name, kind = parts[0], parts[1]
        if kind == "U":
            undefined.add(name)
        elif kind in STRONG:
            defined.add(name)
    return defined, undefined - defined


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True)
    return out.stdout.splitlines() if out.returncode == 0 else list(names)


def symbol_faults(build):
    libs = {}
    for folder in LAYERS:
        path = os.path.join(build, folder, f"lib{folder}.a")
        if os.path.isfile(path):
            libs[folder] = archive_symbols(path)
    faults = []
    for low, (_, wanted) in libs.items():
        for high, (offered, _) in libs.items():
            if RANK[high] <= RANK[low]:
                continue
            for name in demangle(sorted(wanted & offered)):
                faults.append(f"lib{low}.a calls {name}, defined in lib{high}.a, a higher layer")
    return faults, len(libs)


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults = source_faults(root)
    if len(argv) > 2:
        found, count = symbol_faults(argv[2])
        if count == 0:
            faults.append(f"{argv[2]}: no layer libraries found to check")
        faults += found
    for fault in faults:
        print(fault)
    print(f"layer check: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
