#!/usr/bin/env bash
# qvbook ls / cat read EPUBs (ZIP) and gzip files exactly as unzip and gunzip do.
set -euo pipefail
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/checks.sh"

# Fixtures: a pandoc EPUB, and one packed by zip from a folder (stored
# mimetype first, deflated rest, folder entries, a name with spaces, an empty file).
cat >"$work/book.md" <<'TEXT'
# Chapter one

Some text in the first chapter, with *emphasis* and a list:

- one
- two

# 第二章

中文段落，用来检查多字节文字。
TEXT
for i in $(seq 1 200); do echo "Line $i of a longer chapter that deflate can shrink." >>"$work/book.md"; done
pandoc --metadata title="Fixture" -t epub2 -o "$work/pandoc.epub" "$work/book.md"

mkdir -p "$work/tree/META-INF" "$work/tree/OEBPS/Text" "$work/tree/OEBPS/Images"
printf 'application/epub+zip' >"$work/tree/mimetype"
cat >"$work/tree/META-INF/container.xml" <<'XML'
<?xml version="1.0"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>
XML
cp "$work/book.md" "$work/tree/OEBPS/Text/chapter one.xhtml"
: >"$work/tree/OEBPS/empty.css"
head -c 70000 /dev/urandom >"$work/tree/OEBPS/Images/noise.bin"
echo '<package/>' >"$work/tree/OEBPS/content.opf"
(cd "$work/tree" && zip -q -X -0 ../zipped.epub mimetype && zip -q -X -r ../zipped.epub META-INF OEBPS)

compare_archive() {  # every entry listed and read as unzip does
  local epub=$1 entry ok=0
  diff <("$QVBOOK" ls "$epub") <(unzip -Z1 "$epub" | sort) >/dev/null || return 1
  while IFS= read -r entry; do
    cmp -s <("$QVBOOK" cat "$epub:$entry") <(unzip -p "$epub" "$entry") || { echo "differs: $epub:$entry" >&2; ok=1; }
  done < <(unzip -Z1 "$epub")
  return $ok
}
check "pandoc epub" compare_archive "$work/pandoc.epub"
check "zip epub" compare_archive "$work/zipped.epub"
manual=/usr/share/doc/live-manual/epub/live-manual.en.epub
if [ -f "$manual" ]; then
  check "packaged epub" compare_archive "$manual"
fi

# gzip, with and without the stored name, and one made of nothing.
gzip -c "$work/book.md" >"$work/named.md.gz"
gzip -c -n "$work/tree/OEBPS/Images/noise.bin" >"$work/noname.bin.gz"
: | gzip -c >"$work/empty.txt.gz"
for gz in named.md.gz noname.bin.gz empty.txt.gz; do
  check "gunzip $gz" cmp -s <("$QVBOOK" cat "$work/$gz") <(gunzip -c "$work/$gz")
done

# Failures are reported, not printed as content.
fails() { ! "$@" >/dev/null 2>&1; }
check "missing entry" fails "$QVBOOK" cat "$work/zipped.epub:OEBPS/none.xhtml"
check "missing file" fails "$QVBOOK" cat "$work/none.txt"
head -c 1000 "$work/zipped.epub" >"$work/cut.epub"
check "truncated archive" fails "$QVBOOK" ls "$work/cut.epub"
check "gzip that is not one" fails "$QVBOOK" cat "$work/book.md:x"
cp "$work/book.md" "$work/plain.gz"
check "not gzip data" fails "$QVBOOK" cat "$work/plain.gz"

report
