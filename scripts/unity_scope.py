#!/usr/bin/env python3
"""Keeps each test file's body in a namespace of its own, named after the file.

The test programs are unity builds: the files of a folder are compiled several to a unit, so
what one file declares at namespace scope, its unnamed namespace included, reaches every later
file of its unit. Two files' helpers of one name then clash, or quietly become overloads of each
other, and a using-directive changes the lookups of the files after it. Inside each namespace the
file opens (namespace vantox {, namespace vantox::test {, namespace {), the file's own namespace
comes first and closes last:

    namespace vantox {
    namespace blend_modes_test {
    namespace {
    ...
    }  // namespace
    }  // namespace blend_modes_test
    }  // namespace vantox

    scripts/unity_scope.py [FILE...]          puts the files' bodies in their scope (all test
                                              files when none is named); run it again at will
    scripts/unity_scope.py --check [FILE...]  lists the files that do not keep to it; fails then

A test file is a .cpp file of a folder of tests/ other than support/ (linked whole, not in
units) that does not define main (a program of its own). Namespaces are opened and closed on
lines of their own, the closing brace followed by "// namespace NAME" as the house writes them.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
OPEN = re.compile(r"^namespace(?: ([A-Za-z_][A-Za-z0-9_:]*))? \{$")
CLOSE = re.compile(r"^\}\s*// namespace(?: ([A-Za-z_][A-Za-z0-9_:]*))?$")
MAIN = re.compile(r"^int main\(", re.M)


def test_files(named):
    if named:
        return [pathlib.Path(f).resolve() for f in named]
    files = sorted((ROOT / "tests").glob("*/*.cpp"))
    return [f for f in files if f.parent.name != "support" and not MAIN.search(f.read_text())]


def scope_name(path):
    return re.sub(r"[^A-Za-z0-9_]", "_", path.stem)


def top_level(lines):
    """The outer namespaces of a file: (opening line, closing line) index pairs, and the index of
    every other line outside them that is code (not blank, a comment or the preprocessor)."""
    outer, stray, depth, start, in_comment = [], [], 0, None, False
    for i, raw in enumerate(lines):
        line = raw.strip()
        if OPEN.match(line):
            if depth == 0:
                start = i
            depth += 1
            continue
        if CLOSE.match(line) and depth > 0:
            depth -= 1
            if depth == 0:
                outer.append((start, i))
            continue
        if depth > 0:
            continue
        if in_comment:
            in_comment = "*/" not in line
            continue
        if line.startswith("/*"):
            in_comment = "*/" not in line
            continue
        if line and not line.startswith("//") and not line.startswith("#"):
            stray.append(i)
    return outer, stray, depth


def problems(path):
    lines = path.read_text().split("\n")
    name = scope_name(path)
    outer, stray, depth = top_level(lines)
    found = []
    if depth:
        found.append("a namespace is not closed by a line '}  // namespace NAME'")
    if not outer:
        found.append("no namespace holds the body")
    for i in stray:
        found.append(f"line {i + 1} lies outside every namespace: {lines[i].strip()}")
    for first, last in outer:
        if lines[first + 1].strip() != f"namespace {name} {{" or lines[last - 1].strip() != f"}}  // namespace {name}":
            found.append(f"the namespace of line {first + 1} does not hold 'namespace {name}' from its first line to its last")
    return found


def scope(path):
    lines = path.read_text().split("\n")
    name = scope_name(path)
    outer, _, depth = top_level(lines)
    if depth:
        return False
    # From the last, so that the indices of the earlier ones hold.
    for first, last in reversed(outer):
        if lines[last - 1].strip() != f"}}  // namespace {name}":
            lines.insert(last, f"}}  // namespace {name}")
        if lines[first + 1].strip() != f"namespace {name} {{":
            lines.insert(first + 1, f"namespace {name} {{")
    path.write_text("\n".join(lines))
    return True


def main(argv):
    check = argv[:1] == ["--check"]
    files = test_files(argv[1:] if check else argv)
    failed = 0
    for f in files:
        if check:
            for p in problems(f):
                print(f"{f.relative_to(ROOT)}: {p}")
                failed = 1
        elif not scope(f) or problems(f):
            print(f"{f.relative_to(ROOT)}: not scoped, its namespaces are not on lines of their own", file=sys.stderr)
            failed = 1
    if check and failed:
        print("Each test file's body belongs in its own namespace: run scripts/unity_scope.py")
    return failed


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
