#!/usr/bin/env python3
"""Layering check: every project header a target's sources include must belong
to the target itself or to a target it links (directly or through others).

Inputs: compile_commands.json (which target compiles which source: the
"CMakeFiles/<target>.dir/" of its object) and the target graph the configure
step writes (one line per target: "<target>\t<source dir>\t<linked;targets>\t<type>").
A header belongs to the targets that compile sources of its folder. Includes are
the quoted ones, relative to the repository root, and Qt's (<QWidget>): only a
target that links Qt may include them (the component model never does). Rules of the layout on top:
platform/ never links project code above it, rules-and-data targets of app/
never link the component model. Then the rooms (--rooms, one rule a line:
"<folder>/ <folder>/ <why>"): no file of the first folder includes a header of
the second, whatever the targets link. Tests (a tests/ or testing/ folder on the
path) are exempt from the rooms: they wire the program as it runs.

Exit 0 when clean; 1 with one line per fault ("<file>:<line>: ...").
"""
import argparse
import json
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
QT_INCLUDE = re.compile(r'^\s*#\s*include\s+<(Q[A-Za-z]+|Qt[A-Za-z]+/[^>]+)>')
OBJECT = re.compile(r'CMakeFiles/([^/\s]+)\.dir/')


def load_graph(path):
    graph, dirs, types = {}, {}, {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            name, src, links, kind = (line.split("\t") + ["", "", ""])[:4]
            graph[name] = [l for l in links.split(";") if l]
            dirs[name] = src
            types[name] = kind
    return graph, dirs, types


def links_anywhere(graph, target):
    """Every link name (project target or not) of the target and what it links."""
    names = set()
    for t in closure(graph, target):
        names.update(graph.get(t, []))
    return names


def closure(graph, target):
    seen, todo = set(), [target]
    while todo:
        t = todo.pop()
        if t in seen:
            continue
        seen.add(t)
        todo.extend(l for l in graph.get(t, []) if l in graph)
    return seen


def load_rooms(path):
    rooms = []
    if not path:
        return rooms
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            room, above, why = (line.split(None, 2) + ["", ""])[:3]
            rooms.append((room, above, why))
    return rooms


def is_test(path):
    return any(part in ("tests", "testing") for part in path.split("/")[:-1])


def rel(path, root):
    r = os.path.relpath(os.path.realpath(path), os.path.realpath(root))
    return None if r.startswith("..") else r


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--compile-commands", required=True)
    ap.add_argument("--graph", required=True)
    ap.add_argument("--rooms")
    a = ap.parse_args()
    rooms = load_rooms(a.rooms)

    graph, dirs, types = load_graph(a.graph)
    with open(a.compile_commands, encoding="utf-8") as f:
        commands = json.load(f)

    sources = {}          # repo-relative source -> set of targets
    folder_owners = {}    # repo-relative folder -> set of targets
    for c in commands:
        m = OBJECT.search(c.get("command") or " ".join(c.get("arguments", [])))
        if not m:
            continue
        target = m.group(1)
        path = c["file"] if os.path.isabs(c["file"]) else os.path.join(c["directory"], c["file"])
        r = rel(path, a.root)
        if r is None:
            continue  # generated sources live in the build tree
        sources.setdefault(r, set()).add(target)
        folder_owners.setdefault(os.path.dirname(r), set()).add(target)

    faults = []
    checked = {}  # header or source -> targets that reach it
    for src, targets in sources.items():
        for t in targets:
            checked.setdefault(src, set()).add(t)
    # Headers of a folder are read on behalf of the targets that compile that folder.
    for folder, owners in folder_owners.items():
        full = os.path.join(a.root, folder)
        for name in os.listdir(full):
            if name.endswith((".h", ".hpp")):
                checked.setdefault(os.path.join(folder, name), set()).update(owners)

    for path, targets in sorted(checked.items()):
        try:
            with open(os.path.join(a.root, path), encoding="utf-8", errors="replace") as f:
                lines = f.readlines()
        except OSError:
            continue
        for n, line in enumerate(lines, 1):
            q = QT_INCLUDE.match(line)
            if q:
                for t in sorted(targets):
                    if not any(l.startswith("Qt6::") for l in links_anywhere(graph, t)):
                        faults.append(f"{path}:{n}: {t} includes the Qt header <{q.group(1)}> without linking Qt")
                continue
            m = INCLUDE.match(line)
            if not m:
                continue
            inc = m.group(1)
            if not os.path.exists(os.path.join(a.root, inc)):
                continue  # relative to the file itself, or generated
            if not is_test(path):
                for room, above, why in rooms:
                    if path.startswith(room) and inc.startswith(above):
                        faults.append(f"{path}:{n}: {room} includes {inc} of {above}: {why}")
            owners = folder_owners.get(os.path.dirname(inc))
            if not owners:
                continue  # a folder nothing compiles (header-only, outside the build)
            for t in sorted(targets):
                allowed = closure(graph, t)
                if not owners & allowed:
                    faults.append(f"{path}:{n}: {t} includes {inc} of {', '.join(sorted(owners))}, which it does not link")

    for t in sorted(graph):
        d = dirs.get(t, "")
        reach = closure(graph, t) - {t}
        if d.startswith("platform/") and "/tests" not in d:
            above = sorted(x for x in reach if dirs.get(x, "").startswith(("libs/", "app/")))
            if above:
                faults.append(f"{d}: {t} links {', '.join(above)} above platform/")
        if re.match(r"^app/[^/]+$", d) and types.get(t) == "STATIC_LIBRARY" and "zel_platform_ui" in reach:
            faults.append(f"{d}: rules-and-data target {t} links the component model (zel_platform_ui)")

    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
