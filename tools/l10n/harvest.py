#!/usr/bin/env python3
"""Collect the English texts quoted for each text key in design documents.

    harvest.py KEYS DOC... > candidates.tsv

Finds the usual ways a text is given for a key:
  `key` "Text"   `key`: "Text"   `key` ("Text")   "Text" (`key`…)
  | `key` … | … | "Text" |   (key in one cell, its text in the last)
  "A", "B" (`a`, `b`)            | `a`, `b` | "A", "B" |   (table rows)
and prints, for every key of KEYS, each distinct text found with where it was
found (key, text, where); a key with no text gets one line with an empty text.
A helper for people filling the English column; the build never runs it.
"""
import re
import sys

Q = r'"((?:[^"\\]|\\.)*)"'
KEYS_IN_PARENS = r'\(((?:`[^`]+`(?:,\s*|/|\s+and\s+|\s*,\s*and\s+)?)+)[^)]*\)'


def harvest(keys, docs):
    found = {k: [] for k in keys}
    keyset = set(keys)

    def add(key, text, where):
        if key in keyset:
            found[key].append((text, where))

    for path in docs:
        lines = open(path, encoding="utf-8").read().splitlines()
        for no, line in enumerate(lines, 1):
            where = f"{path.rsplit('/', 1)[-1]}:{no}"
            # Table row: | `a`, `b` | "A", "B" | …
            m = re.match(r'\|\s*((?:`[^`]+`\s*,?\s*)+)\|\s*((?:' + Q + r'\s*,?\s*)+)\|', line)
            if m:
                ks = re.findall(r'`([^`]+)`', m.group(1))
                ts = re.findall(Q, m.group(2))
                if len(ks) == len(ts):
                    for k, t in zip(ks, ts):
                        add(k, t, where)
                continue
            # Table row with the key in one cell and its text in a later one:
            # | "code" | `key` with {max} = max | "Text" |
            if line.startswith("|"):
                cells = [c.strip() for c in line.strip().strip("|").split("|")]
                for i, c in enumerate(cells[:-1]):
                    ck = re.match(r'`([^`]+)`', c)
                    ct = re.fullmatch(Q, cells[-1])
                    if ck and ck.group(1) in keyset and ct and i < len(cells) - 1:
                        add(ck.group(1), ct.group(1), where)
                        break
            for m in re.finditer(r'`([^`]+)`\s*(?::|=)?\s*\(?' + Q, line):
                add(m.group(1), m.group(2), where)
            # "A", "B" (`a`, `b`) and "A" (`a`)
            for m in re.finditer(r'((?:' + Q + r'(?:,\s*|\s+and\s+|\s+or\s+))*' + Q + r')\s*' + KEYS_IN_PARENS, line):
                ts = re.findall(Q, m.group(1))
                ks = re.findall(r'`([^`]+)`', m.group(m.lastindex))
                if len(ts) == len(ks):
                    for k, t in zip(ks, ts):
                        add(k, t, where)
                elif ks:
                    add(ks[0], ts[-1], where)
    return found


if __name__ == "__main__":
    keys = [k.strip() for k in open(sys.argv[1], encoding="utf-8") if k.strip()]
    found = harvest(keys, sys.argv[2:])
    for k in keys:
        seen = []
        for t, where in found[k]:
            if t not in [s for s, _ in seen]:
                seen.append((t, where))
        if not seen:
            print(f"{k}\t\t")
        for t, where in seen:
            print(f"{k}\t{t}\t{where}")
