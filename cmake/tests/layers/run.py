#!/usr/bin/env python3
"""Runs the layering check on a small fixture: clean, then with a source of the
lower target including the upper target's header (must fail, naming it), then
with a room including what the rooms file keeps from it (must fail but in tests)."""
import json
import os
import subprocess
import sys
import tempfile

checker = sys.argv[1]
here = os.path.dirname(os.path.abspath(__file__))
src = os.path.join(here, "src")


def run(files):
    with tempfile.TemporaryDirectory() as tmp:
        cc = [{"directory": tmp, "file": os.path.join(src, f),
               "command": f"c++ -o CMakeFiles/{t}.dir/{f}.o -c {os.path.join(src, f)}"} for t, f in files]
        with open(os.path.join(tmp, "cc.json"), "w") as f:
            json.dump(cc, f)
        with open(os.path.join(tmp, "graph.txt"), "w") as f:
            f.write("low\tlow\t\nhigh\thigh\tlow\nside\tside\thigh\n")
        with open(os.path.join(tmp, "rooms.txt"), "w") as f:
            f.write("# room, what it never includes, why\nside/ high/ the side stands below\n")
        return subprocess.run([sys.executable, checker, "--root", src, "--compile-commands",
                               os.path.join(tmp, "cc.json"), "--graph", os.path.join(tmp, "graph.txt"),
                               "--rooms", os.path.join(tmp, "rooms.txt")],
                              capture_output=True, text=True)


clean = [("low", "low/Low.cpp"), ("high", "high/High.cpp"), ("side", "side/tests/SideTest.cpp")]
r = run(clean)
if r.returncode != 0:
    sys.exit("clean fixture failed:\n" + r.stdout + r.stderr)
r = run(clean + [("low", "low/Wrong.cpp")])
expected = "low/Wrong.cpp:2: low includes high/High.h of high, which it does not link"
if r.returncode != 1 or r.stdout.strip() != expected:
    sys.exit(f"wrong include not reported as expected (exit {r.returncode}):\n{r.stdout}{r.stderr}")
r = run(clean + [("low", "low/Widgets.cpp")])
expected = "low/Widgets.cpp:2: low includes the Qt header <QWidget> without linking Qt"
if r.returncode != 1 or r.stdout.strip() != expected:
    sys.exit(f"a Qt include without Qt not reported as expected (exit {r.returncode}):\n{r.stdout}{r.stderr}")
r = run(clean + [("side", "side/Side.cpp")])
expected = "side/Side.cpp:2: side/ includes high/High.h of high/: the side stands below"
if r.returncode != 1 or r.stdout.strip() != expected:
    sys.exit(f"a room reaching above not reported as expected (exit {r.returncode}):\n{r.stdout}{r.stderr}")
print("ok")
