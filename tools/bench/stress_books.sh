#!/usr/bin/env bash
# Books that stress the bounds rather than the common path, made on demand
# (none is kept in the repository):
#
#   tools/bench/stress_books.sh [DIR]     (default $QV_BENCH_DIR or out/bench)
#
#   tiny-paragraphs.epub  three chapters of 1.9 million one-letter paragraphs
#                         each (about 70 KB zipped, 17 MB of XHTML a chapter)
#   one-line.txt          200 MB of prose on a single line
#   titles.txt            a million chapter-title lines (about 10 MB)
#
# Prints the paths it made (or found already made).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-${QV_BENCH_DIR:-$root/out/bench}}
mkdir -p "$work"
work=$(cd "$work" && pwd)  # the archive is zipped from a folder of its own
for tool in zip awk python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "missing: $tool" >&2; exit 1; }
done

book=$work/tiny-paragraphs.epub
[ -s "$book" ] || {
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
  mkdir -p "$dir/META-INF" "$dir/OEBPS"
  printf 'application/epub+zip' > "$dir/mimetype"
  cat > "$dir/META-INF/container.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>
XML
  cat > "$dir/OEBPS/content.opf" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="2.0" unique-identifier="id">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/">
    <dc:title>Tiny paragraphs</dc:title><dc:identifier id="id">tiny-paragraphs</dc:identifier><dc:language>en</dc:language>
  </metadata>
  <manifest>
    <item id="c1" href="c1.xhtml" media-type="application/xhtml+xml"/>
    <item id="c2" href="c2.xhtml" media-type="application/xhtml+xml"/>
    <item id="c3" href="c3.xhtml" media-type="application/xhtml+xml"/>
  </manifest>
  <spine><itemref idref="c1"/><itemref idref="c2"/><itemref idref="c3"/></spine>
</package>
XML
  for c in 1 2 3; do
    python3 - "$dir/OEBPS/c$c.xhtml" "$c" <<'PY'
import sys
with open(sys.argv[1], "w") as out:
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml">'
              '<head><title>Chapter %s</title></head><body>\n' % sys.argv[2])
    out.write("<p>a</p>\n" * 1900000)
    out.write("</body></html>\n")
PY
  done
  (cd "$dir" && zip -q -X -0 "$book" mimetype && zip -q -X -9 -r "$book" META-INF OEBPS)
  rm -rf "$dir"
  trap - EXIT
}
echo "$book"

book=$work/one-line.txt
[ -s "$book" ] || python3 - "$book" <<'PY'
import sys
# Words and punctuation, no line break: 200 MB.
chunk = ("The quick brown fox jumps over the lazy dog, and the dog sleeps on. " * 64).encode()
with open(sys.argv[1], "wb") as out:
    left = 200 * 1000 * 1000
    while left > 0:
        out.write(chunk[:left])
        left -= len(chunk)
PY
echo "$book"

book=$work/titles.txt
[ -s "$book" ] || python3 - "$book" <<'PY'
import sys
with open(sys.argv[1], "w", encoding="utf-8") as out:
    for n in range(1, 1000001):
        out.write("第%d章\n" % n)
PY
echo "$book"
