#!/usr/bin/env python3
"""Lists the places in src/ that give an error code as a six-digit number instead of its name
from src/core/error_codes.h, and fails when there is one.

A place is a six-digit number in the arguments of a reporter, or anywhere in code when it is the
number of a named code (a helper or a table that passes the code on). base/ and platform/ sit below
the reporters and report nothing: their six-digit numbers are sizes and rates.

    scripts/error_code_literals.py [SOURCE-ROOT]   (the checkout's src/ by default)
"""

import pathlib
import re
import sys

REPORTERS = re.compile(r"\b(report_script_error_fmt|report_script_error|report_error_fmt|report_error|"
                       r"show_fatal_message_box)\s*\(")
NUMBER = re.compile(r"(?<![\w.'])([1-9]\d{5})(?![\w.'])")
TABLE = "core/error_codes.h"
BELOW_REPORTERS = ("base", "platform")


def code_only(text):
    """The text with comments, strings and character literals blanked, newlines kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (min(j, n) - i - 1) + (c if j < n else ""))
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def call_end(code, open_paren):
    depth = 0
    for i in range(open_paren, len(code)):
        if code[i] == "(":
            depth += 1
        elif code[i] == ")":
            depth -= 1
            if depth == 0:
                return i
    return len(code)


def named_numbers(src):
    table = (src / TABLE).read_text(encoding="utf-8")
    return {m.group(2) for m in re.finditer(r"\b(kErr\w+)\s*=\s*(\d{6})\b", table)}


def literal_places(src):
    named = named_numbers(src)
    places = set()
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        rel = path.relative_to(src).as_posix()
        if rel == TABLE or rel.split("/")[0] in BELOW_REPORTERS:
            continue
        code = code_only(path.read_text(encoding="utf-8", errors="replace"))
        line_of = lambda pos: code.count("\n", 0, pos) + 1
        for call in REPORTERS.finditer(code):
            start = call.end() - 1
            for m in NUMBER.finditer(code, start, call_end(code, start)):
                places.add((rel, line_of(m.start()), m.group(1)))
        for m in NUMBER.finditer(code):
            if m.group(1) in named:
                places.add((rel, line_of(m.start()), m.group(1)))
    return sorted(places)


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src")
    places = literal_places(src)
    for rel, line, number in places:
        print(f"src/{rel}:{line}: error code {number} given as a number; use its name from src/{TABLE}")
    return 1 if places else 0


if __name__ == "__main__":
    sys.exit(main())
