#!/usr/bin/env python3
"""Checks that the tree stacks in one order: the folders of QV_FOLDERS in the
top CMakeLists.txt, lowest first.

- A non-test file includes only headers of its own folder or of a folder
  earlier in the order, and never one of tools/.
- A folder's library (its qv_library() call) links only libraries of earlier
  folders.
- The sub-folders of one top-level folder stand together in the order, so
  each top-level folder is one layer when read from the root.
- Programs under tools/ sit above every folder of the order: they include any
  of them, and of tools/ only their own program's folder (the benchmarks of
  tools/bench measure the other programs and may include them).
- The platform stands beside the engine, not on it: nothing under platform/,
  tests included, includes a header of engine/.
- The libraries of test support (the harness, the tab stand-ins) are linked
  by tests and by other test support only, so no program carries a stand-in:
  no other folder's library names one, and no non-test file includes one of
  their headers (the benchmarks may: they drive the programs as tests do).

Tests build into executables of their own and may drive their folder through
anything below the program: test sources (*_test.cpp) and test support files
(*_test_support.*, *_test_fixture.*, files under a testing/ folder) are left out of the include
order, and test executables (qv_tests()) out of the link order.

Prints every problem as "file:line: ..." and exits 1 when there is one.

Usage: check_layers.py [repository root]   (default: the parent of scripts/)
"""

import os
import re
import sys

# Folders no file of another tree may include at all, tests included.
FORBIDDEN = [
    ("platform/", "engine/"),
]

# Folders of the order that hold test support only.
TEST_SUPPORT = ("platform/testing", "platform/net/testing", "app/placeholders")

SOURCE_SUFFIXES = (".h", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
TOOLS = "tools"
BENCH = "tools/bench"  # measures the other programs, so it may include them


def read_order(root):
    """(folders of QV_FOLDERS in order, line number of each) from the top CMakeLists.txt."""
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        text = f.read()
    match = re.search(r"set\(QV_FOLDERS(.*?)\)", text, re.S)
    if match is None:
        return [], {}
    first_line = text[:match.start(1)].count("\n") + 1
    folders, lines = [], {}
    for offset, line in enumerate(match.group(1).split("\n")):
        word = line.split("#")[0].strip()
        if word:
            folders.append(word)
            lines[word] = first_line + offset
    return folders, lines


def folder_of(path, order):
    """The deepest folder of the order holding `path` (repository-relative), or None."""
    folder = os.path.dirname(path)
    while folder:
        if folder in order:
            return folder
        folder = os.path.dirname(folder)
    return None


def is_test_file(path):
    name = os.path.basename(path)
    return (name.endswith("_test.cpp") or "_test_support." in name or
            "_test_fixture." in name or "/testing/" in "/" + path)


def includes(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def source_files(root, order):
    tops = sorted({folder.split("/")[0] for folder in order} | {TOOLS})
    for top in tops:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d not in ("testdata", "corpus"))
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root)


def tool_of(path):
    """tools/<program> for a file below tools/, else None."""
    parts = path.split("/")
    return "/".join(parts[:2]) if parts[0] == TOOLS and len(parts) > 2 else None


def include_violations(root, order):
    rank = {folder: index for index, folder in enumerate(order)}
    for path in source_files(root, order):
        is_test = is_test_file(path)
        own = folder_of(path, rank)
        tool = tool_of(path)
        for number, header in includes(root, path):
            for prefix, banned in FORBIDDEN:
                if path.startswith(prefix) and header.startswith(banned):
                    yield f"{path}:{number}: includes {header} ({prefix} must not use {banned})"
            if is_test:
                continue
            support = folder_of(header, rank)
            if support in TEST_SUPPORT and own not in TEST_SUPPORT and tool != BENCH:
                yield f"{path}:{number}: includes {header} ({support} is test support)"
                continue
            header_tool = tool_of(header)
            if header_tool is not None:
                if header_tool != tool and tool != BENCH:
                    where = tool or own or os.path.dirname(path)
                    yield (f"{path}:{number}: includes {header} "
                           f"({header_tool} is a program; {where} may not use it)")
                continue
            if own is None:
                continue  # a tool's file: every folder of the order is below it
            theirs = folder_of(header, rank)
            if theirs is not None and rank[theirs] > rank[own]:
                yield f"{path}:{number}: includes {header} ({theirs} is above {own})"


def library_of(folder):
    return "qv_" + folder.replace("/", "_")


def link_violations(root, order):
    """Libraries of later (or the same) folders named by a folder's qv_library()."""
    libraries = {library_of(folder): index for index, folder in enumerate(order)}
    for own, folder in enumerate(order):
        path = os.path.join(folder, "CMakeLists.txt")
        try:
            with open(os.path.join(root, path), encoding="utf-8") as f:
                text = f.read()
        except OSError:
            yield f"{path}: missing"
            continue
        call = re.search(r"qv_library\((.*?)\)", text, re.S)
        if call is None:
            continue  # a folder of programs only
        first_line = text[:call.start(1)].count("\n") + 1
        support = {library_of(f) for f in TEST_SUPPORT if f in order}
        for offset, line in enumerate(call.group(1).split("\n")):
            for word in line.split("#")[0].split():
                if word in libraries and libraries[word] >= own:
                    yield (f"{path}:{first_line + offset}: {library_of(folder)} links {word}, "
                           f"which is not below it")
                elif word in support and folder not in TEST_SUPPORT:
                    yield (f"{path}:{first_line + offset}: {library_of(folder)} links {word}, "
                           f"which is test support")


def order_violations(root, order, lines):
    """Top-level folders whose sub-folders do not stand together in the order."""
    seen_tops = []
    for folder in order:
        top = folder.split("/")[0]
        if seen_tops and seen_tops[-1] == top:
            continue
        if top in seen_tops:
            yield (f"CMakeLists.txt:{lines[folder]}: QV_FOLDERS splits {top}/ in two "
                   f"({folder} stands apart from the rest of {top}/)")
        seen_tops.append(top)
    for folder in order:
        if not os.path.isdir(os.path.join(root, folder)):
            yield f"CMakeLists.txt:{lines[folder]}: QV_FOLDERS names {folder}, which is missing"


def check(root):
    order, lines = read_order(root)
    if not order:
        return ["CMakeLists.txt: no QV_FOLDERS list"]
    return (list(order_violations(root, order, lines)) +
            list(include_violations(root, order)) +
            list(link_violations(root, order)))


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    found = check(os.path.abspath(root))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} problem(s) with the layer order")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
