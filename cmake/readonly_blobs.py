#!/usr/bin/env python3
"""readonly_blobs.py IN.a OUT.a

Copies the archive IN.a to OUT.a with the members that hold raw files
(objects made by `ld -r -b binary`, which define _binary_*_start) moved from
.data to .rodata.

MuPDF's archive carries its built-in fonts and resources that way: about
70 MB of writable data in every program that links it. LeakSanitizer scans
every writable segment for pointers when a process exits, so each sanitized
test process paid for reading all of it; read-only, the fonts are neither
scanned nor copied on write. Nothing writes to them: MuPDF hands them to
FreeType as shared read-only buffers.
"""
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile


def blob_members(archive):
    """Members of the archive defining a _binary_*_start symbol in .data."""
    listing = subprocess.run(["nm", "-A", archive], check=True, capture_output=True, text=True).stdout
    members = set()
    for line in listing.splitlines():
        # <archive>:<member>:<value> <type> <name>
        m = re.match(r"^.*?:([^:]+):[0-9a-f]+ D (_binary_\S+_start)$", line)
        if m:
            members.add(m.group(1))
    return sorted(members)


def relocated_members(archive):
    """Members of the archive that have relocations."""
    out = subprocess.run(["readelf", "-r", archive], check=True, capture_output=True, text=True).stdout
    members, member = set(), None
    for line in out.splitlines():
        m = re.match(r"^File: .*\((.+)\)$", line)
        if m:
            member = m.group(1)
        elif line.startswith("Relocation section") and member is not None:
            members.add(member)
    return members


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: readonly_blobs.py IN.a OUT.a")
    source, target = sys.argv[1], sys.argv[2]
    names = subprocess.run(["ar", "t", source], check=True, capture_output=True, text=True).stdout.split()
    if len(names) != len(set(names)):
        # `ar r` below replaces members by name: with two of one name it
        # could replace the wrong one.
        sys.exit(f"{source}: members share a name; not rewritten")
    # A member with relocations is not a raw file: it stays as it is.
    members = sorted(set(blob_members(source)) - relocated_members(source))
    partial = target + ".part"
    shutil.copyfile(source, partial)
    with tempfile.TemporaryDirectory() as work:
        if members:
            subprocess.run(["ar", "x", os.path.abspath(source)] + members, check=True, cwd=work)
        def readonly(member):
            subprocess.run(["objcopy", "--rename-section",
                            ".data=.rodata,alloc,load,readonly,data,contents", member], check=True, cwd=work)
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
            list(pool.map(readonly, members))
        if members:
            subprocess.run(["ar", "r", os.path.abspath(partial)] + members, check=True, cwd=work)
    subprocess.run(["ranlib", partial], check=True)
    os.replace(partial, target)


if __name__ == "__main__":
    main()
