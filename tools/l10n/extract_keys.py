#!/usr/bin/env python3
"""Pull the ordered list of text keys out of the design document.

    extract_keys.py DOC > tests/core/data/l10n_keys.txt

Reads the numbered key lines that follow "All keys, in table order"
("- 1–25: `a`, `b`, …"), checks their numbering and prints one key a line.
The committed list was written with it; the build never runs it.
"""
import re
import sys


def keys(text):
    out = []
    start = text.index("All keys, in table order")
    for line in text[start:].splitlines()[1:]:
        m = re.match(r"- (\d+)–(\d+): (.*)", line)
        if not m:
            if out and line.strip() == "":
                continue
            if out:
                break
            continue
        names = re.findall(r"`([^`]+)`", m.group(3))
        first, last = int(m.group(1)), int(m.group(2))
        if len(names) != last - first + 1 or len(out) != first - 1:
            sys.exit(f"line {first}-{last}: {len(names)} keys")
        out += names
    return out


if __name__ == "__main__":
    ks = keys(open(sys.argv[1], encoding="utf-8").read())
    if len(set(ks)) != len(ks):
        sys.exit("duplicate keys")
    sys.stdout.write("".join(k + "\n" for k in ks))
