#!/usr/bin/env python3
"""Folder layering of src/: which folders reach which, and the cycles among them.

A folder reaches another by including one of its headers, or by reading its state through the
Engine record (`e.windows.` or `engine.text.` in a file of another folder, or an alias bound to it:
`auto& w = e.windows;`): core/engine.h lets every folder see every subsystem's state, so such a
read is an edge as much as an include is.

  scripts/layers.py            the folder graph's cycles (strongly connected groups), largest first
  scripts/layers.py --edges    also every edge with the files that make it
  scripts/layers.py --up       also the edges that run up, against the folder order (ORDER)
  scripts/layers.py --max N    exit 1 when a cycle spans more than N folders (used by the tests)
  scripts/layers.py --layered  exit 1 when an edge runs up or a folder is outside the order (tests)
  scripts/layers.py --root DIR check another source tree than src/ (the tests' own small trees)

core/engine.h gathers every subsystem's state by design, so it is left out on both ends.
"""
import argparse
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"(([a-z_0-9]+)/[^"]+)"', re.M)
EXEMPT = {"core/engine.h"}
# The folder order from the bottom up (README, Layout).
ORDER = (("base",), ("platform",), ("core",), ("files",), ("tree",), ("script",), ("graphics",), ("text",),
         ("effects",), ("display",), ("windows",), ("sound",), ("movies",), ("system",), ("app",))
RANK = {folder: rank for rank, group in enumerate(ORDER) for folder in group}


def code_lines(text):
    """The text without // comments, which may name state they do not read."""
    return re.sub(r'//[^\n]*', '', text)


def state_reads(root):
    """The patterns of a read of a folder's state through the Engine record: a member read, or an
    alias bound to the whole record (`auto& w = e.windows;`, `p = &e.windows;`), through which the
    reads that follow go. Each names the folder in its first group."""
    # The Engine members that hold a folder's state record (`WindowsState windows;`), each named
    # after its folder.
    members = sorted(m.group(1) for m in re.finditer(r'^\s*[A-Z]\w*State\s+([a-z_0-9]+);',
                                                     (root / "core/engine.h").read_text(), re.M)
                     if (root / m.group(1)).is_dir())
    names = "|".join(members)
    return (re.compile(r'\b(?:e|engine)\.(' + names + r')\.'),
            re.compile(r'=\s*&?\s*(?:e|engine)\.(' + names + r')\s*;'))


def folder_edges(root):
    """(from, to) -> [(file, "include" or "state")]."""
    edges = {}
    reads = state_reads(root)
    for path in sorted(root.rglob("*")):
        name = str(path.relative_to(root))
        if path.suffix not in (".h", ".cpp") or len(path.relative_to(root).parts) < 2 or name in EXEMPT:
            continue
        src = path.relative_to(root).parts[0]
        text = path.read_text(errors="replace")
        for m in INCLUDE.finditer(text):
            target, dst = m.group(1), m.group(2)
            if dst == src or target in EXEMPT or not (root / dst).is_dir():
                continue
            edges.setdefault((src, dst), []).append((name, "include"))
        code = code_lines(text)
        for m in (m for pattern in reads for m in pattern.finditer(code)):
            dst = m.group(1)
            if dst != src:
                edges.setdefault((src, dst), []).append((name, "state"))
    return edges


def describe(uses):
    """How many includes and state reads make an edge, each with the files they are in."""
    parts = []
    for kind, label in (("include", "include"), ("state", "state read")):
        names = [name for name, k in uses if k == kind]
        if names:
            parts.append(f"{len(names)} {label}{'s' * (len(names) != 1)} ({', '.join(sorted(set(names)))})")
    return "; ".join(parts)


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
    parser.add_argument("--up", action="store_true")
    parser.add_argument("--max", type=int)
    parser.add_argument("--layered", action="store_true")
    parser.add_argument("--root", type=pathlib.Path,
                        default=pathlib.Path(__file__).resolve().parent.parent / "src")
    args = parser.parse_args()
    edges = folder_edges(args.root)
    groups = cycles(edges)
    largest = len(groups[0]) if groups else 1
    for group in groups:
        print(f"cycle of {len(group)} folders: {' '.join(group)}")
        members = set(group)
        for (a, b), uses in sorted(edges.items()):
            if a in members and b in members:
                files = sorted({name for name, _ in uses})
                print(f"  {a} -> {b}: {', '.join(files[:6])}{' ...' if len(files) > 6 else ''}")
    if not groups:
        print("no include cycle between folders")
    if args.edges:
        for (a, b), uses in sorted(edges.items()):
            print(f"{a} -> {b}: {describe(uses)}")
    unordered = sorted({f for edge in edges for f in edge if f not in RANK})
    up = [(a, b) for a, b in sorted(edges) if a in RANK and b in RANK and RANK[b] > RANK[a]]
    if args.up or args.layered:
        if unordered:
            print(f"folders outside the order: {' '.join(unordered)}")
        for a, b in up:
            print(f"up {a} -> {b}: {describe(edges[(a, b)])}")
        print(f"edges that run up: {len(up)}")
    print(f"largest cycle: {largest} folders")
    if args.max is not None and largest > args.max:
        return 1
    if args.layered and (up or unordered):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
