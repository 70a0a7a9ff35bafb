#!/usr/bin/env python3
"""The layer guard on small made-up trees: it must catch an upward include, an upward link and an
upward call hidden behind a local declaration, and pass calls that point down."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "check_layers.py")


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def archive(build, folder, sources):
    """Compiles each source text into build/folder/libfolder.a."""
    out = os.path.join(build, folder)
    os.makedirs(out, exist_ok=True)
    objects = []
    for i, text in enumerate(sources):
        src = os.path.join(out, f"s{i}.cpp")
        write(src, text)
        obj = src + ".o"
        subprocess.run(["c++", "-c", src, "-o", obj], check=True)
        objects.append(obj)
    subprocess.run(["ar", "rcs", os.path.join(out, f"lib{folder}.a")] + objects, check=True)


def check(*args):
    run = subprocess.run([sys.executable, SCRIPT] + list(args), capture_output=True, text=True)
    return run.returncode, run.stdout


class LayerGuard(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.tmp.name, "src")
        self.build = os.path.join(self.tmp.name, "build")
        os.makedirs(self.root)

    def tearDown(self):
        self.tmp.cleanup()

    def test_sources(self):
        cases = [
            ("world/a.cpp", '#include "bike/b.h"\n', "includes bike/"),
            ("race/a.cpp", '#include "world/w.h"\n', None),
            ("world/CMakeLists.txt", "skarvel_library(world services race)\n", "links race"),
            ("world/CMakeLists.txt", "skarvel_library(world services common)\n", None),
        ]
        for path, text, fault in cases:
            with self.subTest(path=path, text=text):
                write(os.path.join(self.root, path), text)
                code, out = check(self.root)
                if fault:
                    self.assertEqual(code, 1, out)
                    self.assertIn(fault, out)
                else:
                    self.assertEqual(code, 0, out)
                os.remove(os.path.join(self.root, path))

    def test_call_to_a_higher_layer_behind_a_local_declaration(self):
        archive(self.build, "world", ["int race_secret(); int world_f() { return race_secret(); }"])
        archive(self.build, "race", ["int race_secret() { return 1; }"])
        code, out = check(self.root, self.build)
        self.assertEqual(code, 1, out)
        self.assertIn("libworld.a calls race_secret(), defined in librace.a", out)

    def test_calls_down_and_shared_inline_code_pass(self):
        inline = "inline int twice(int x) { return 2 * x; }\n"
        archive(self.build, "world", [inline + "int world_f() { return twice(1); }",
                                      "int world_f(); int world_g() { return world_f(); }"])
        archive(self.build, "race", [inline + "int world_f(); int race_f() { return world_f() + twice(2); }"])
        code, out = check(self.root, self.build)
        self.assertEqual(code, 0, out)

    def test_a_build_folder_without_libraries_is_a_fault(self):
        os.makedirs(self.build)
        code, out = check(self.root, self.build)
        self.assertEqual(code, 1, out)
        self.assertIn("no layer libraries", out)


if __name__ == "__main__":
    unittest.main()
