#!/usr/bin/env bash
# qvbook epub lists an EPUB's package, spine and table of contents the way the
# book's own container.xml and package file describe them, whether the book is
# zipped or unpacked; qvbook xml traces the XML reader.
set -uo pipefail

source "$(dirname "$0")/checks.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What the package says: the expected `qvbook epub` spine and toc sections,
# computed from container.xml, the package file and the NCX as unzip gives them.
expected_from_archive() {
  local book=$1
  python3 - "$book" <<'PY'
import posixpath, re, subprocess, sys, urllib.parse
import xml.etree.ElementTree as ET

book = sys.argv[1]
def entry(name):
    return subprocess.run(["unzip", "-p", book, name], check=True, capture_output=True).stdout
def local(tag):
    return tag.rsplit("}", 1)[-1]

container = ET.fromstring(entry("META-INF/container.xml"))
opf_path = next(e.get("full-path") for e in container.iter() if local(e.tag) == "rootfile" and e.get("full-path"))
opf_dir = posixpath.dirname(opf_path)
package = ET.fromstring(entry(opf_path))

def resolve(base, href):
    return posixpath.normpath(posixpath.join(base, urllib.parse.unquote(href)))

items, media = {}, {}
for e in package.iter():
    if local(e.tag) == "item" and e.get("href") is not None:
        path = resolve(opf_dir, e.get("href").split("#", 1)[0])
        items[e.get("id")] = path
        media[e.get("id")] = e.get("media-type")
spine_el = next(e for e in package.iter() if local(e.tag) == "spine")
spine = []
for e in spine_el:
    if local(e.tag) == "itemref" and e.get("idref") in items:
        path = items[e.get("idref")]
        if "paytip" not in path and path not in spine:
            spine.append(path)
print("spine: %d" % len(spine))
for p in spine:
    print("  " + p)

ncx_path = items.get(spine_el.get("toc"), "")
lines = []
if ncx_path:
    ncx_dir = posixpath.dirname(ncx_path)
    ncx = ET.fromstring(entry(ncx_path))
    def walk(point, level):
        label = ""
        target = "(none)"
        for child in point:
            if local(child.tag) == "navLabel":
                label = " ".join("".join(t.itertext()) for t in child if local(t.tag) == "text")
            elif local(child.tag) == "content" and child.get("src"):
                src = child.get("src")
                path, _, frag = src.partition("#")
                target = resolve(ncx_dir, path) + ("#" + urllib.parse.unquote(frag) if frag else "")
        # Fold XML white space only, as qvbook does (a no-break space stays).
        label = " ".join(w for w in re.split(r"[ \t\r\n]+", label) if w) or "..."
        lines.append("%s%s -> %s" % ("  " * (level + 1), label, target))
        for child in point:
            if local(child.tag) == "navPoint":
                walk(child, level + 1)
    for nav_map in (e for e in ncx.iter() if local(e.tag) == "navMap"):
        for point in nav_map:
            if local(point.tag) == "navPoint":
                walk(point, 0)
print("toc: %d" % len(lines))
for line in lines:
    print(line)
PY
}

# The spine and toc sections of qvbook's output.
lists_of() { sed -n '/^spine: /,$p' <<<"$1" | sed 's/ (missing)$//'; }

same_text() { [[ "$1" == "$2" ]] || { diff <(echo "$1") <(echo "$2") | head -20 >&2; false; }; }

# 1. A pandoc-made EPUB 2, zipped and unpacked.
cat >"$work/book.md" <<'MD'
---
title: Test Book
lang: en
---

# First chapter

Text with an ampersand & and an em dash — here.

## A section

More text.

# 第二章 Second

中文内容。

### Deep section

Deep text.

# Third

The end.
MD
pandoc "$work/book.md" -t epub2 --toc -o "$work/book.epub" 2>/dev/null
check "pandoc made the fixture" test -s "$work/book.epub"
mkdir "$work/unpacked"
unzip -q "$work/book.epub" -d "$work/unpacked"
zipped=$("$QVBOOK" epub "$work/book.epub")
check "zipped book opens" test $? -eq 0
unpacked=$("$QVBOOK" epub "$work/unpacked")
check "unpacked book opens" test $? -eq 0
check "zipped and unpacked print the same" same_text "$zipped" "$unpacked"
check "pandoc book matches its package" same_text "$(lists_of "$zipped")" "$(expected_from_archive "$work/book.epub")"
check "nested heading is indented under its chapter" grep -q '^    Deep section -> EPUB/text/ch002.xhtml#deep-section$' <<<"$zipped"
check "no spine file is missing" test "$(grep -c ' (missing)$' <<<"$zipped")" -eq 0

# 2. Real books nobody here wrote: the Debian-packaged live manual.
manuals=(/usr/share/doc/live-manual*/epub/live-manual.{en,fr,ja}.epub)
found=0
for manual in "${manuals[@]}"; do
  [[ -f "$manual" ]] || continue
  found=$((found + 1))
  out=$("$QVBOOK" epub "$manual")
  check "$manual opens" test $? -eq 0
  check "$manual spine and toc match its package" same_text "$(lists_of "$out")" "$(expected_from_archive "$manual")"
  check "$manual package path" grep -qx "package: $(unzip -p "$manual" META-INF/container.xml | grep -o 'full-path="[^"]*"' | head -1 | cut -d'"' -f2)" <<<"$out"
done
check "the live manual is installed" test "$found" -gt 0

# 3. Bad books fail clearly.
echo "not a book" >"$work/plain.txt"
check "a text file is refused" bash -c '! "$0" epub "$1" 2>/dev/null' "$QVBOOK" "$work/plain.txt"
mkdir -p "$work/empty/META-INF"
check "a folder without a package is refused" bash -c '! "$0" epub "$1" 2>/dev/null' "$QVBOOK" "$work/empty"

# 4. The XML reader's trace.
printf '<r a="1">x&nbsp;y<b/></r>' >"$work/t.xml"
trace=$("$QVBOOK" xml "$work/t.xml")
check "xml trace shows the start tag" grep -qx '@0 start r a="1"' <<<"$trace"
check "xml trace resolves entities" grep -q $'^@[0-9]* text "\xC2\xA0"$' <<<"$trace"
check "xml trace ends with the result" grep -qx 'result: -1 (success)' <<<"$trace"
check "xml of a missing file fails" bash -c '! "$0" xml "$1" >/dev/null' "$QVBOOK" "$work/none.xml"

report
