#!/usr/bin/env bash
# qvbook run, count and bench read books through their kernels: the main job
# writes the first pages of the sample book as PNG and a second run reads the
# layout it saved; count numbers a TXT book's chapters from the chapter list
# the kernel found; bench prints every figure it promises.
set -euo pipefail
export LC_ALL=C
book="$QV_SOURCE_DIR/resources/books/lunyu.epub"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export QV_HOME="$tmp/home"

first=$("$QVBOOK" run "$book" --out "$tmp/out" --pages 3)
[ "$(ls "$tmp/out/lunyu-epub" | wc -l)" -eq 3 ] || fail "three pages written: $first"
for png in "$tmp"/out/lunyu-epub/page-000{0,1,2}.png; do
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is no PNG"
done
grep -q 'layout cache built and saved' <<<"$first" || fail "first run saved no layout: $first"
pages=$(sed -n 's/^whole book: \([0-9]*\) pages.*/\1/p' <<<"$first")
[ "${pages:-0}" -gt 3 ] || fail "page count: $first"
second=$("$QVBOOK" run "$book" --out "$tmp/out" --pages 1)
grep -q "whole book: $pages pages.*layout cache read from disk" <<<"$second" ||
  fail "second run did not read the layout: $second"

# A TXT book: three chapters, the middle one with a title seen before.
{
  for title in 第一章 第二章 第二章; do
    echo "$title"
    for i in 1 2 3 4 5 6; do echo "　　子曰：学而时习之，不亦说乎？有朋自远方来，不亦乐乎？$i"; done
  done
} > "$tmp/book.txt"
count=$("$QVBOOK" count "$tmp/book.txt" --chars 12)
grep -q '^book: .* (QVTxtKernel)$' <<<"$count" || fail "kernel: $count"
grep -q '第二章(1)$' <<<"$count" || fail "repeated title not told apart: $count"
[ "$(grep -c '^ *[0-9]' <<<"$count")" -eq 3 ] || fail "three entries: $count"
[ -n "$(ls "$QV_HOME"/Library/Caches/TxtChapterListCache)" ] || fail "no chapter list stored"
# The whole-book count tells a layout it saved from one it read, as run does.
counted=$("$QVBOOK" count "$book" --size 320x480 --font-size 24)
grep -q '^pages: [0-9]* (counted in .*; layout cache built and saved)$' <<<"$counted" ||
  fail "first count saved no layout: $counted"
again=$("$QVBOOK" count "$book" --size 320x480 --font-size 24)
grep -q '^pages: [0-9]* (counted in .*; layout cache read from disk)$' <<<"$again" ||
  fail "second count did not read the layout: $again"

bench=$("$QVBOOK" bench "$book" --size 320x480 --font-size 24 --no-draw)
for figure in "page style:" "pages:" "open:" "first page drawn:" "whole-book count, cold cache:" \
  "open at the last page, warm cache:" "memory:"; do
  grep -q "^$figure" <<<"$bench" || fail "bench lacks '$figure': $bench"
done
# Rounds alternate which goes first; each round's count must agree with the
# engine (the command fails otherwise) whichever went first.
rounds=$("$QVBOOK" bench "$book" --size 320x480 --font-size 24 --no-draw --rounds 3) ||
  fail "bench --rounds 3 failed: $rounds"
grep -qE "^count vs engine, 3 rounds .*a round's own ratio .*(every thread on processor [0-9]*|threads not held to one processor)$" \
  <<<"$rounds" || fail "bench --rounds lacks the count-vs-engine line: $rounds"
"$QVBOOK" run "$tmp/missing.epub" --out "$tmp/out" >/dev/null 2>&1 && fail "a missing book ran"
echo "kernel sessions: ok"
