#!/usr/bin/env bash
# qvbook paginate and render on real books: two runs print the same JSON and
# draw the same PNG, counting only paginates as drawing does, and pages,
# anchors and drawn pages agree with each other.
set -uo pipefail

source "$(dirname "$0")/checks.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
style=(--size 600x800 --margins 30,40,30,40 --chars 20)

books=("$QV_SOURCE_DIR/resources/books/lunyu.epub")
manual=/usr/share/doc/live-manual/epub/live-manual.en.epub
[[ -f "$manual" ]] && books+=("$manual")

for book in "${books[@]}"; do
  name=$(basename "$book")
  "$QVBOOK" paginate "$book" "${style[@]}" --json >"$tmp/a.json" 2>/dev/null
  check "$name paginates" test $? -eq 0
  "$QVBOOK" paginate "$book" "${style[@]}" --json >"$tmp/b.json" 2>/dev/null
  check "$name: two runs print the same JSON" cmp -s "$tmp/a.json" "$tmp/b.json"
  "$QVBOOK" paginate "$book" "${style[@]}" --json --count >"$tmp/c.json" 2>/dev/null
  check "$name: counting only paginates as drawing does" \
    cmp -s <(grep -v countOnly "$tmp/a.json") <(grep -v countOnly "$tmp/c.json")
  check "$name: pages are ordered, disjoint and anchored" python3 - "$tmp/a.json" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
assert doc["files"], "no files"
for f in doc["files"]:
    pages = f["pages"]
    prev = -1
    for first, last in pages:
        assert first > prev and last >= first, (f["file"], first, last)
        prev = last
    for a in f["anchors"]:
        inside = [i for i, (s, e) in enumerate(pages) if s <= a["element"] <= e]
        assert (inside[0] if inside else -1) == a["page"], (f["file"], a)
PY
done

# render draws through the book's kernel, which numbers pages by the table of
# contents; `count` and `toc` say where each entry's pages start.
lunyu="$QV_SOURCE_DIR/resources/books/lunyu.epub"
export QV_HOME="$tmp/home"
"$QVBOOK" render "$lunyu" --page 3 --out "$tmp/p1.png" "${style[@]}" >/dev/null
check "render writes a page" test -s "$tmp/p1.png"
"$QVBOOK" render "$lunyu" --page 3 --out "$tmp/p2.png" "${style[@]}" >/dev/null
check "two runs draw the same PNG" cmp -s "$tmp/p1.png" "$tmp/p2.png"
"$QVBOOK" count "$lunyu" "${style[@]}" >"$tmp/count.txt"
"$QVBOOK" toc "$lunyu" >"$tmp/toc.txt"
read -r entry local < <(python3 - "$tmp/count.txt" "$tmp/toc.txt" <<'PY'
import re, sys
n = 3
rows = [l.split() for l in open(sys.argv[1]) if re.match(r"\s*\d+\s+\d+\s+\d+\s+\d+\s+\d+\s", l)]
files = [l.rsplit("-> ", 1)[1].strip() for l in open(sys.argv[2])]
for (index, start, pages, *_rest) in rows:
    if int(start) <= n < int(start) + int(pages):
        print(files[int(index)].split(":", 1)[1].split("#")[0], n - int(start))
        break
PY
)
"$QVBOOK" render "$lunyu:$entry" --page "$local" --out "$tmp/p3.png" "${style[@]}" >/dev/null
check "whole-book page numbers reach the right file" cmp -s "$tmp/p1.png" "$tmp/p3.png"
# The same book unpacked into a folder: the entry names the same page.
mkdir "$tmp/unpacked" && (cd "$tmp/unpacked" && unzip -q "$lunyu")
"$QVBOOK" render "$tmp/unpacked:$entry" --page "$local" --out "$tmp/p4.png" "${style[@]}" >/dev/null
check "an unpacked book's entries are its content files" cmp -s "$tmp/p1.png" "$tmp/p4.png"
"$QVBOOK" render "$lunyu" --all --out "$tmp/all" "${style[@]}" >/dev/null
total=$(sed -n 's/^pages: \([0-9]*\) .*/\1/p' "$tmp/count.txt")
check "render --all draws every page" test "$(ls "$tmp/all" | wc -l)" -eq "$total"
check "render --null draws without writing" "$QVBOOK" render "$lunyu" --all --null "${style[@]}"
# The first page is drawn without counting its content file, as the reading
# screen opens a book; it is still the first of the whole book's pages, also
# when the first content file has no page at all (an empty title page).
"$QVBOOK" render "$lunyu" --page 0 --out "$tmp/first.png" "${style[@]}" >/dev/null
check "page 0 is the book's first page" cmp -s "$tmp/first.png" "$tmp/all/page-0000.png"
mkdir "$tmp/empty" && (cd "$tmp/empty" && unzip -q "$lunyu" &&
  python3 - <<'PY'
import re
path = "EPUB/text/title_page.xhtml"
text = open(path, encoding="utf-8").read()
open(path, "w", encoding="utf-8").write(re.sub(r"<body>.*</body>", "<body></body>", text, flags=re.S))
PY
  zip -qX0 ../empty.epub mimetype && zip -qrX ../empty.epub META-INF EPUB)
"$QVBOOK" render "$tmp/empty.epub" --page 0 --out "$tmp/e0.png" "${style[@]}" >"$tmp/e0.txt"
check "an empty first file leaves page 0 to the next" grep -q "^EPUB/nav.xhtml page 0 " "$tmp/e0.txt"
"$QVBOOK" render "$tmp/empty.epub" --all --out "$tmp/eall" "${style[@]}" >/dev/null
check "that page 0 is the first drawn of the book" cmp -s "$tmp/e0.png" "$tmp/eall/page-0000.png"
"$QVBOOK" render "$lunyu" --page "$total" --out "$tmp/none.png" "${style[@]}" 2>/dev/null
check "a page past the end fails" test $? -eq 1
"$QVBOOK" paginate "$lunyu" --size 10 2>/dev/null
check "a bad size is a usage error" test $? -eq 2

# A TXT book: chapters by number.
python3 - "$tmp/book.txt" <<'PY'
import sys
text = ""
for chapter in range(1, 4):
    text += "第%d章 学而\n" % chapter
    for p in range(30):
        text += "子曰：“学而时习之，不亦说乎？有朋自远方来，不亦乐乎？”\n"
open(sys.argv[1], "w", encoding="utf-8").write(text)
PY
"$QVBOOK" paginate "$tmp/book.txt" "${style[@]}" --json >"$tmp/t.json" 2>/dev/null
check "a TXT book paginates by chapter" python3 -c "
import json, sys
doc = json.load(open('$tmp/t.json'))
assert len(doc['files']) == 3, len(doc['files'])
assert all(f['pages'] for f in doc['files'])"
"$QVBOOK" render "$tmp/book.txt:1" --page 0 --out "$tmp/t.png" "${style[@]}" >/dev/null
check "a TXT chapter renders" test -s "$tmp/t.png"

# Imported books: the kernel's pages reach every file of the reading order,
# so its whole-book count agrees with the engine's own total of that order.
# The two commands choose faces for each script their own way (the kernel's
# page style has one font, paginate one for Chinese and one for Latin text),
# so both get the same face and a few percent are left for what differs.
serif=/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf
same_face=()
[[ -f "$serif" ]] && same_face=(--font "$serif")
for guide in /usr/share/doc/ubuntu-packaging-guide-epub/ubuntu-packaging-guide.epub "$manual"; do
  [[ -f "$guide" ]] || continue
  name=$(basename "$guide")
  counted=$("$QVBOOK" count "$guide" "${style[@]}" "${same_face[@]}" |
    sed -n 's/^pages: \([0-9]*\) .*/\1/p')
  paginated=$("$QVBOOK" paginate "$guide" "${style[@]}" "${same_face[@]}" --count |
    sed -n 's/^reading order: [0-9]* files, \([0-9]*\) pages$/\1/p')
  check "$name: the kernel counts the reading order ($counted of $paginated pages)" python3 -c "
c, p = int('${counted:-0}'), int('${paginated:-0}')
assert p > 0 and abs(c - p) <= 0.05 * p, (c, p)"
done

report
