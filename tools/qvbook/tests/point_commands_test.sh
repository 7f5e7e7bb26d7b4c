#!/usr/bin/env bash
# qvbook hit, select, word and tap on the sample Analects book: a drag gives
# the same rectangles and text both ways, the word under a finger is the
# segmenter's, a tap on the footnote mark reports its link, and bad command
# lines are refused.
set -euo pipefail
export LC_ALL=C
book="$QV_SOURCE_DIR/resources/books/lunyu.epub"
chapter="$book:EPUB/text/ch001.xhtml"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Both drags print the same rectangles and text; only the pair's order differs.
down=$("$QVBOOK" select "$chapter" --page 0 30 120 300 250)
up=$("$QVBOOK" select "$chapter" --page 0 300 250 30 120)
grep -q '^elements 4 45$' <<<"$down" || fail "downward pair: $down"
grep -q '^elements 45 4$' <<<"$up" || fail "upward pair: $up"
[ "$(grep -v '^elements' <<<"$down")" = "$(grep -v '^elements' <<<"$up")" ] || fail "drags differ"
grep -q '^rects 4$' <<<"$down" || fail "rectangles: $down"
grep -q '^text "子曰：“学而时习之' <<<"$down" || fail "text: $down"

word=$("$QVBOOK" word "$chapter" --page 0 100 120)
grep -q '^word 4 5 "子曰"$' <<<"$word" || fail "word: $word"

# The whole-book page number reaches the same page.
[ "$("$QVBOOK" word "$book" --page 2 100 120 | tail -n +2)" = "$(tail -n +2 <<<"$word")" ] ||
  fail "page across the book"

tap=$("$QVBOOK" tap "$chapter" --page 0 124 235)
grep -q '^type 0$' <<<"$tap" || fail "tap type: $tap"
grep -q '^link 2 href "" fragment "fn1"' <<<"$tap" || fail "tap link: $tap"

[ "$("$QVBOOK" hit "$chapter" --page 0 5 5 | tail -1)" = "element none" ] || fail "margin hit"
"$QVBOOK" hit "$chapter" --page 0 100 >/dev/null 2>&1 && fail "one coordinate accepted"
"$QVBOOK" tap "$chapter" --page 0 1 2 3 4 >/dev/null 2>&1 && fail "two points for a tap"
"$QVBOOK" hit "$chapter" --page 99 1 2 >/dev/null 2>&1 && fail "page past the end"
echo "point commands: ok"
