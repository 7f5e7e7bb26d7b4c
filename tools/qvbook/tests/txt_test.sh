#!/usr/bin/env bash
# qvbook txt: encodings, line endings, titles and parts of generated TXT books,
# and files that are not text refused.
set -euo pipefail
export LC_ALL=C.UTF-8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/checks.sh"
has() {  # has FILE PATTERN: the tool's output for FILE has a line matching PATTERN
  { "$QVBOOK" txt "$1" 2>/dev/null || true; } | grep -qE -- "$2"
}
lines() {  # lines FILE: number of chapter entries
  "$QVBOOK" txt "$1" 2>/dev/null | sed -n 's/^chapters: //p'
}

# One small book (traditional text, so Big5 can hold it) in every encoding.
printf '前言\n　　說在前面。\n第一章 出門\n　　他走了。\n第二章 回家\n　　他回來了。\n' >"$work/book.utf8"
iconv -f UTF-8 -t GBK "$work/book.utf8" >"$work/gbk.txt"
iconv -f UTF-8 -t BIG5 "$work/book.utf8" >"$work/big5.txt"
cp "$work/book.utf8" "$work/utf8.txt"
{ printf '\xEF\xBB\xBF'; cat "$work/book.utf8"; } >"$work/utf8bom.txt"
{ printf '\xFF\xFE'; iconv -f UTF-8 -t UTF-16LE "$work/book.utf8"; } >"$work/utf16le.txt"
{ printf '\xFE\xFF'; iconv -f UTF-8 -t UTF-16BE "$work/book.utf8"; } >"$work/utf16be.txt"
for pair in gbk:'GBK \(1\)' big5:'Big5 \(2\)' utf16le:'UTF-16LE \(3\)' utf16be:'UTF-16BE \(4\)' \
            utf8bom:'UTF-8 BOM \(5\)' utf8:'UTF-8 \(6\)'; do
  name=${pair%%:*}
  check "$name encoding" has "$work/$name.txt" "^encoding: ${pair#*:}$"
  check "$name chapters" test "$(lines "$work/$name.txt")" = 3
  check "$name first title" has "$work/$name.txt" '^0 \[0-[0-9]+\] 前言$'
  check "$name last title" has "$work/$name.txt" '^2 \[[0-9]+-[0-9]+\] 第二章 回家$'
done

# The same book with CR LF and lone CR line ends.
sed 's/$/\r/' "$work/book.utf8" >"$work/crlf.txt"
tr '\n' '\r' <"$work/book.utf8" >"$work/cr.txt"
for name in crlf cr; do
  check "$name chapters" test "$(lines "$work/$name.txt")" = 3
  check "$name title" has "$work/$name.txt" '^1 \[[0-9]+-[0-9]+\] 第一章 出門$'
done

# Titles in a row: only the first of two starts a chapter; duplicates both do.
printf '第一卷 山\n第一章 水\n正文。\n第二章 風\n正文。\n第二章 風\n又是正文。\n' >"$work/row.txt"
check "titles in a row" test "$(lines "$work/row.txt")" = 3
check "row keeps the first title" has "$work/row.txt" '^0 \[0-[0-9]+\] 第一卷 山$'
check "duplicate titles" test "$("$QVBOOK" txt "$work/row.txt" | grep -c ' 第二章 風$')" = 2

# A chapter over 100 KB is cut into parts that follow one another.
{
  printf '第一章 長\n'
  for i in $(seq 1 4000); do printf '　　這是很長的一章裡面的第%d行。\n' "$i"; done
  printf '第二章 短\n正文。\n'
} >"$work/long.txt"
check "long chapter parts" has "$work/long.txt" '^[0-9]+ \[[0-9]+-[0-9]+\] part 1/[2-9] 第一章 長$'
contiguous() {  # every entry starts right after the one before and the last ends the file
  local size next=0 ok=0
  size=$(stat -c %s "$1")
  while read -r start end; do
    [ "$start" -eq "$next" ] || ok=1
    [ "$end" -ge "$start" ] || ok=1
    next=$((end + 1))
  done < <("$QVBOOK" txt "$1" | sed -n 's/^[0-9]* \[\([0-9]*\)-\([0-9]*\)\].*/\1 \2/p')
  [ "$next" -eq "$size" ] && [ "$ok" -eq 0 ]
}
check "long parts cover the file" contiguous "$work/long.txt"
iconv -f UTF-8 -t GBK "$work/long.txt" >"$work/long-gbk.txt"
check "gbk parts cover the file" contiguous "$work/long-gbk.txt"

# An empty file is text without chapters; files that are not text are refused.
: >"$work/empty.txt"
check "empty file" has "$work/empty.txt" '^chapters: 0$'
printf 'PK\003\004\024\000\000\000rest' >"$work/zip.txt"
printf '\211PNG\r\n\032\n\000\000\000\rIHDR' >"$work/png.txt"
printf '%%PDF-1.4\n%%\342\343\317\323\n' >"$work/pdf.txt"
for name in zip png pdf; do
  check "$name refused" has "$work/$name.txt" '^encoding: unreadable \(0\)$'
  if "$QVBOOK" txt "$work/$name.txt" >/dev/null 2>&1; then
    check "$name exit status" false
  fi
done
check "missing file refused" has "$work/none.txt" '^encoding: unreadable \(0\)$'

report
