#!/usr/bin/env python3
"""Folder layering of src/: which folders include which, and the include cycles among them.

  scripts/layers.py            the folder graph's cycles (strongly connected groups), largest first
  scripts/layers.py --edges    also every edge with the files that make it
  scripts/layers.py --max N    exit 1 when a cycle spans more than N folders (used by the tests)

core/engine.h gathers every subsystem's state by design, so it is left out on both ends.
"""
import argparse
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent / "src"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_0-9]+)/[^"]+"', re.M)
EXEMPT = {"core/engine.h"}


def folder_edges():
    edges = {}
    for path in sorted(ROOT.rglob("*")):
        if path.suffix not in (".h", ".cpp") or len(path.relative_to(ROOT).parts) < 2:
            continue
        if str(path.relative_to(ROOT)) in EXEMPT:
            continue
        src = path.relative_to(ROOT).parts[0]
        for m in re.finditer(r'^\s*#\s*include\s+"(([a-z_0-9]+)/[^"]+)"', path.read_text(errors="replace"), re.M):
            target, dst = m.group(1), m.group(2)
            if dst == src or target in EXEMPT or not (ROOT / dst).is_dir():
                continue
            edges.setdefault((src, dst), []).append(str(path.relative_to(ROOT)))
    return edges


def cycles(edges):
    """Strongly connected groups of two or more folders (Tarjan)."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    index, low, stack, on, groups, counter = {}, {}, [], set(), [], [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return sorted(groups, key=len, reverse=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--edges", action="store_true")
    parser.add_argument("--max", type=int)
    args = parser.parse_args()
    edges = folder_edges()
    groups = cycles(edges)
    largest = len(groups[0]) if groups else 1
    for group in groups:
        print(f"cycle of {len(group)} folders: {' '.join(group)}")
        members = set(group)
        for (a, b), files in sorted(edges.items()):
            if a in members and b in members:
                print(f"  {a} -> {b}: {', '.join(sorted(set(files))[:6])}{' ...' if len(set(files)) > 6 else ''}")
    if not groups:
        print("no include cycle between folders")
    if args.edges:
        for (a, b), files in sorted(edges.items()):
            print(f"{a} -> {b}: {len(files)}")
    print(f"largest cycle: {largest} folders")
    if args.max is not None and largest > args.max:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
