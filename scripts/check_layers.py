#!/usr/bin/env python3
"""Checks that the engine's folders stack: a file includes headers of its own
layer or of layers below it, never above; each layer's library names only
lower layers' libraries among its dependencies; and the top CMakeLists.txt
builds the layers in this order. Also keeps the platform off the engine.
Prints every offending file and include; exits 1 when there is one.

Usage: check_layers.py [repository root]   (default: the parent of scripts/)

Tests (*_test.cpp) are left out of the engine order: a test builds into its
own executable and may drive its part through the whole engine (the
application object, the real renderer's measuring). The libraries themselves,
headers included, must keep to the order.
"""

import os
import re
import sys

# Lowest first. A file in one of these folders may include only headers from
# its own folder or an earlier one.
LAYERS = [
    "base/log",
    "engine/base",
    "engine/document",
    "engine/formats",
    "engine/render",
    "engine/layout",
    "engine/interface",
]

# Folders that must not include anything from another tree at all, tests
# included: the platform stands beside the engine, not on it.
FORBIDDEN = [
    ("platform/", "engine/"),
]

SOURCE_SUFFIXES = (".h", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path):
    """Index in LAYERS of the folder holding `path` (repository-relative), or None."""
    folder = os.path.dirname(path)
    return LAYERS.index(folder) if folder in LAYERS else None


def includes(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def source_files(root):
    for top in sorted({layer.split("/")[0] for layer in LAYERS} |
                      {prefix.split("/")[0] for prefix, _ in FORBIDDEN}):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d != "testdata")
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root)


def violations(root):
    for path in source_files(root):
        own = layer_of(path)
        is_test = path.endswith("_test.cpp")
        for number, header in includes(root, path):
            for prefix, banned in FORBIDDEN:
                if path.startswith(prefix) and header.startswith(banned):
                    yield f"{path}:{number}: includes {header} ({prefix} must not use {banned})"
            if own is None or is_test:
                continue
            theirs = layer_of(header)
            if theirs is not None and theirs > own:
                yield (f"{path}:{number}: includes {header} "
                       f"({LAYERS[theirs]} is above {LAYERS[own]})")


def library_of(layer):
    return "qv_" + layer.replace("/", "_")


def dependency_violations(root):
    """DEPS of each layer's qv_library() naming a library of its own or a higher layer."""
    libraries = [library_of(layer) for layer in LAYERS]
    for own, layer in enumerate(LAYERS):
        path = os.path.join(layer, "CMakeLists.txt")
        try:
            with open(os.path.join(root, path), encoding="utf-8") as f:
                text = f.read()
        except OSError:
            yield f"{path}: missing"
            continue
        call = re.search(r"qv_library\((.*?)\)", text, re.S)
        if call is None:
            yield f"{path}: no qv_library()"
            continue
        for word in call.group(1).split():
            if word in libraries and libraries.index(word) >= own:
                yield f"{path}: {library_of(layer)} depends on {word}, which is not below it"


def build_order_violations(root):
    """The layers' places in QV_FOLDERS, which must follow LAYERS."""
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        match = re.search(r"set\(QV_FOLDERS(.*?)\)", f.read(), re.S)
    folders = match.group(1).split() if match else []
    listed = [folder for folder in folders if folder in LAYERS]
    if listed != LAYERS:
        yield ("CMakeLists.txt: QV_FOLDERS lists the layers as " + " ".join(listed) +
               "; expected " + " ".join(LAYERS))


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    root = os.path.abspath(root)
    missing = [layer for layer in LAYERS if not os.path.isdir(os.path.join(root, layer))]
    if missing:
        print("layer folders missing: " + ", ".join(missing))
        return 1
    found = list(violations(root)) + list(dependency_violations(root)) + \
        list(build_order_violations(root))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} problem(s) with the layer order")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
