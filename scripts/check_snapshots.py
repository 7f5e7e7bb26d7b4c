#!/usr/bin/env python3
"""Checks the pictures of `quorvina --snapshot DIR`.

Usage: check_snapshots.py DIR [REQUIRED.png ...]

Every picture listed in DIR/index.txt and every required one must be a PNG
that is not blank: a blank screen decompresses to a handful of distinct byte
values, a real one to many. Exits 1 naming each picture that fails.
"""
import os
import struct
import sys
import zlib


def distinct_bytes(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat = 8, b""
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    return len(set(zlib.decompress(idat)))


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    folder = sys.argv[1]
    listed = []
    index = os.path.join(folder, "index.txt")
    if os.path.exists(index):
        with open(index) as f:
            listed = [line.strip() for line in f if line.strip()]
    failures = []
    for name in sorted(set(listed) | set(sys.argv[2:])):
        path = os.path.join(folder, name)
        try:
            if distinct_bytes(path) < 16:
                failures.append(f"{path}: blank")
        except (OSError, ValueError, zlib.error) as e:
            failures.append(f"{path}: {e}")
    for failure in failures:
        print(failure)
    print(f"{len(listed)} pictures in {folder}, {len(failures)} failing")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
