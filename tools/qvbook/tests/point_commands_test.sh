#!/usr/bin/env bash
# Points on the sample Analects book. qvbook select and tap ask the book's
# kernel as the reading screen does (its default page, pixels on the command
# line): a drag gives the same rectangles and text both ways, a TXT book too;
# a tap on the footnote mark reports its link, a tap on the picture the
# picture. qvbook hit and word ask the engine directly: the word under a
# finger is the segmenter's. Bad command lines are refused.
set -euo pipefail
export LC_ALL=C
book="$QV_SOURCE_DIR/resources/books/lunyu.epub"
chapter="$book:EPUB/text/ch001.xhtml"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export QV_HOME="$tmp/home"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Both drags print the same rectangles and text; only the pair's order differs.
down=$("$QVBOOK" select "$chapter" --page 0 100 250 500 500)
up=$("$QVBOOK" select "$chapter" --page 0 500 500 100 250)
grep -q '^elements 4 106$' <<<"$down" || fail "downward pair: $down"
grep -q '^elements 106 4$' <<<"$up" || fail "upward pair: $up"
[ "$(grep -v '^elements' <<<"$down")" = "$(grep -v '^elements' <<<"$up")" ] || fail "drags differ"
grep -q '^rects 7$' <<<"$down" || fail "rectangles: $down"
grep -q '^text "子曰：“学而时习之.*为仁之本与！”"$' <<<"$down" || fail "text: $down"
# The whole-book page number reaches the same page (the title page and the
# book's own contents page, which only the reading order lists, come first).
[ "$("$QVBOOK" select "$book" --page 2 100 250 500 500 | tail -n +2)" = "$(tail -n +2 <<<"$down")" ] ||
  fail "page across the book"

tap=$("$QVBOOK" tap "$chapter" --page 0 120 335)
grep -q '^type 0$' <<<"$tap" || fail "tap type: $tap"
# The note itself (an <li id="fn1">) is on the chapter's second page; the
# chapter is content file 2, after the title and the contents pages.
grep -q '^link 2 href "" fragment "fn1" -> content file 2 page 1$' <<<"$tap" || fail "tap link: $tap"
picture=$("$QVBOOK" tap "$chapter" --page 1 320 500)
grep -q '^type 2$' <<<"$picture" || fail "picture type: $picture"
grep -q '^image ".*EPUB/media/file0.png" 240x160$' <<<"$picture" || fail "picture: $picture"
[ "$("$QVBOOK" tap "$chapter" --page 0 5 5 | tail -1)" = "tap none" ] || fail "margin tap"

# A TXT book: selection both ways, by chapter number.
python3 - "$tmp/book.txt" <<'PY'
import sys
text = ""
for chapter in range(1, 4):
    text += "第%d章 学而\n" % chapter + "子曰：“学而时习之，不亦说乎？有朋自远方来，不亦乐乎？”\n" * 30
open(sys.argv[1], "w", encoding="utf-8").write(text)
PY
down=$("$QVBOOK" select "$tmp/book.txt:1" --page 0 100 100 500 300)
up=$("$QVBOOK" select "$tmp/book.txt:1" --page 0 500 300 100 100)
grep -q '^text "第2章 学而子曰：“学而时习之' <<<"$down" || fail "TXT text: $down"
[ "$(grep -v '^elements' <<<"$down")" = "$(grep -v '^elements' <<<"$up")" ] || fail "TXT drags differ"

word=$("$QVBOOK" word "$chapter" --page 0 100 120)
grep -q '^word 4 5 "子曰"$' <<<"$word" || fail "word: $word"
[ "$("$QVBOOK" word "$book" --page 2 100 120 | tail -n +2)" = "$(tail -n +2 <<<"$word")" ] ||
  fail "engine page across the book"
[ "$("$QVBOOK" hit "$chapter" --page 0 5 5 | tail -1)" = "element none" ] || fail "margin hit"

"$QVBOOK" hit "$chapter" --page 0 100 >/dev/null 2>&1 && fail "one coordinate accepted"
"$QVBOOK" tap "$chapter" --page 0 1 2 3 4 >/dev/null 2>&1 && fail "two points for a tap"
"$QVBOOK" select "$chapter" --page 0 1 2 >/dev/null 2>&1 && fail "one point for a drag"
"$QVBOOK" tap "$chapter" --page 99 1 2 >/dev/null 2>&1 && fail "page past the end"
# The contents page is in the reading order (it has pages); a style sheet
# is no content file.
"$QVBOOK" tap "$book:EPUB/nav.xhtml" --page 0 1 2 >/dev/null 2>&1 || fail "the contents page"
"$QVBOOK" tap "$book:EPUB/styles/stylesheet1.css" --page 0 1 2 >/dev/null 2>&1 &&
  fail "a file outside the reading order"
echo "point commands: ok"
