#!/usr/bin/env python3
"""Reads audio sync packets as hex, one per line on stdin, and prints each
decoded as one JSON line. Only the standard library: an independent reader
of the 44-byte version-2 layout."""
import json
import struct
import sys

LAYOUT = struct.Struct("<6s2xffBB16sHff")

for line in sys.stdin:
    line = line.strip()
    if not line:
        continue
    data = bytes.fromhex(line)
    if len(data) != LAYOUT.size:
        print(json.dumps({"error": "size %d" % len(data)}))
        continue
    header, raw, smooth, peak, frame, bins, zc, mag, freq = LAYOUT.unpack(data)
    print(json.dumps({
        "header": header.hex(),
        "reserved": data[6:8].hex(),
        "raw": raw,
        "smooth": smooth,
        "peak": peak,
        "frame": frame,
        "bins": list(bins),
        "zero_crossings": zc,
        "magnitude": mag,
        "frequency": freq,
    }))
