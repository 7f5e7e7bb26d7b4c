#!/usr/bin/env bash
# Our engine against MuPDF's own EPUB layout, on the same books in the same run.
#
#   tools/bench/compare.sh [BUILD_DIR]      (default build/release; build qvbook there first)
#   tools/bench/compare.sh --books          (only makes the books below, printing their paths)
#
# Books: the shipped sample book, a pandoc EPUB of Chinese prose made here
# from the Chinese fortunes of Debian's fortunes-zh package, the Debian
# live-manual EPUB (repacked so that MuPDF opens it: see below), and a 1 MB Chinese TXT book of the same prose, which MuPDF reads as
# one XHTML flow, and a picture-heavy EPUB of about 5 MB made from pictures
# of that prose. Page: 640x960 pixels, base font 32 pixels (MuPDF: 320x480
# points at 144 dpi, 16-point font).
#
# For each book it prints our figures (qvbook bench), MuPDF's (wall time of
# mutool: all pages drawn, layout only, first page drawn) and the ratios:
#   count/layout  our cold whole-book count over MuPDF's layout of the book
#   first/first   our open-to-first-pixels over MuPDF's (which lays out the
#                 whole book before its first page)
#   draw/draw     our drawing of every page after the count over MuPDF's
#                 all-pages run (layout included there)
# Work files go to $QV_BENCH_DIR (default out/bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
books_only=
if [ "${1:-}" = --books ]; then books_only=1; shift; fi
build=${1:-$root/build/release}
qvbook=$build/tools/qvbook/qvbook
work=${QV_BENCH_DIR:-$root/out/bench}
fortunes=/usr/share/games/fortunes/chinese
manual=/usr/share/doc/live-manual/epub/live-manual.en.epub

tools=(mutool pandoc zip awk)
[ -n "$books_only" ] || tools=("$qvbook" "${tools[@]}")
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null 2>&1 || [ -x "$tool" ] || { echo "missing: $tool" >&2; exit 1; }
done
[ -r "$fortunes" ] || { echo "missing $fortunes (package fortunes-zh)" >&2; exit 1; }
mkdir -p "$work"

# ---- books ----

# The fortunes as chapters of prose paragraphs, about `limit` bytes: one
# chapter per 30 fortunes, a paragraph per blank-line-separated block, the
# terminal colour codes and the indentation removed. $1: limit, $2: txt or
# html.
prose() {
  sed -e 's/\x1b\[[0-9;]*m//g' -e 's/\r//g' -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' \
    "$fortunes" | awk -v limit="$1" -v kind="$2" '
    function flush() {
      if (para == "") return
      if (kind == "txt") print "\xe3\x80\x80\xe3\x80\x80" para
      else { gsub(/&/, "\\&amp;", para); gsub(/</, "\\&lt;", para); print "<p>" para "</p>" }
      para = ""
    }
    function chapter() {
      ++chapters
      if (kind == "txt") print "第" chapters "章"
      else print "<h1>第" chapters "章</h1>"
    }
    BEGIN { entries = 0; chapters = 0; para = ""; chapter() }
    {
      if (bytes > limit) next  # read on: an early exit would break the pipe
      bytes += length($0) + 1
      if ($0 == "%") { flush(); if (++entries % 30 == 0) chapter(); next }
      if ($0 == "") { flush(); next }
      para = para $0
    }
    END { flush() }'
}

[ -s "$work/prose.xhtml" ] || {
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml"><head><title>散文集</title></head><body>\n' > "$work/prose.xhtml"
  prose 1000000 html >> "$work/prose.xhtml"
  printf '</body></html>\n' >> "$work/prose.xhtml"
}
[ -s "$work/prose.epub" ] ||
  pandoc -f html -o "$work/prose.epub" --metadata title="散文集" --metadata lang=zh-CN 2>/dev/null \
    "$work/prose.xhtml"
[ -s "$work/prose.txt" ] || prose 1000000 txt > "$work/prose.txt"
# A picture-heavy book of about 5 MB: pages of the prose drawn by MuPDF as
# PNG pictures, each between two paragraphs of text.
[ -s "$work/pictures.epub" ] || {
  rm -rf "$work/pictures" && mkdir -p "$work/pictures"
  mutool draw -q -W 320 -H 480 -S 16 -r 144 -o "$work/pictures/p%03d.png" "$work/prose.xhtml" 1-56
  {
    printf '<html><head><title>图集</title></head><body>\n'
    n=0
    for picture in "$work"/pictures/p*.png; do
      n=$((n + 1))
      [ $((n % 8)) -eq 1 ] && printf '<h1>第%d章</h1>\n' $((n / 8 + 1))
      printf '<p>第%d幅图。子曰：学而时习之，不亦说乎？有朋自远方来，不亦乐乎？</p>\n' "$n"
      printf '<p><img src="%s" alt="第%d幅"/></p>\n' "$(basename "$picture")" "$n"
      printf '<p>人不知而不愠，不亦君子乎？</p>\n'
    done
    printf '</body></html>\n'
  } > "$work/pictures/book.html"
  (cd "$work/pictures" && pandoc -f html -o ../pictures.epub --metadata title="图集" 2>/dev/null \
    --metadata lang=zh-CN book.html)
}
[ -s "$work/live-manual.en.epub" ] || {
  rm -rf "$work/manual" && mkdir -p "$work/manual"
  # MuPDF also refuses its spine, which lists places inside files ("a.xhtml#o8")
  # as items of their own: those items go (the files stay in the spine).
  (cd "$work/manual" && unzip -q "$manual" && printf 'application/epub+zip' > mimetype &&
    sed -i '/<itemref idref="[^"]*#/d' OEBPS/content.opf &&
    zip -q -X -0 ../live-manual.en.epub mimetype && zip -q -X -r ../live-manual.en.epub . -x mimetype)
}
printf 'var doc = new Document(scriptArgs[0]);\ndoc.layout(320, 480, 16);\nprint(doc.countPages());\n' \
  > "$work/layout.js"

if [ -n "$books_only" ]; then
  printf '%s\n' "$work/prose.epub" "$work/live-manual.en.epub" "$work/pictures.epub" "$work/prose.txt"
  exit 0
fi

# ---- timing ----

# Every figure is the best of $runs runs (QV_BENCH_RUNS, default 3): the
# machine may be busy with other work, which only ever adds time.
runs=${QV_BENCH_RUNS:-3}

# Wall time of a command in milliseconds (its output thrown away), best of
# $runs.
ms() {
  local start end best=
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || echo "failed: $*" >&2
    end=$(date +%s%N)
    local t=$(((end - start) / 1000000))
    [ -z "$best" ] || [ "$t" -lt "$best" ] && best=$t
  done
  echo "$best"
}
# The smallest number after "$2" in our figures files $1.*.
field() {
  cat "$1".* | grep "^$2" | sed -e "s/^$2[^0-9]*//" -e 's/[^0-9.].*//' | sort -g | head -1
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

mudraw=(mutool draw -a -W 320 -H 480 -S 16 -r 144 -F pam -o /dev/null)
printf '%-22s %8s %8s %8s %8s %8s %8s | %8s %8s %8s | %6s %6s %6s\n' book pages open first count \
  lastpg drawall mu-all mu-lay mu-1st cnt/lay 1st/1st drw/drw
for book in "$root/resources/books/lunyu.epub" "$work/prose.epub" "$work/live-manual.en.epub" \
  "$work/pictures.epub" "$work/prose.txt"; do
  name=$(basename "$book")
  out="$work/$name.qv"
  for r in $(seq "$runs"); do
    "$qvbook" bench "$book" --size 640x960 --font-size 32 > "$out.$r" 2> "$work/$name.err"
  done
  flow=$book
  [ "${book##*.}" = txt ] && flow="$work/prose.xhtml"
  mu_all=$(ms "${mudraw[@]}" "$flow")
  mu_layout=$(ms mutool run "$work/layout.js" "$flow")
  mu_first=$(ms "${mudraw[@]}" "$flow" 1)
  mu_pages=$(mutool run "$work/layout.js" "$flow" 2>/dev/null || echo "?")
  pages=$(field "$out" "pages:")
  open=$(field "$out" "open:")
  first=$(field "$out" "first page drawn:")
  count=$(field "$out" "whole-book count, cold cache:")
  last=$(field "$out" "open at the last page, warm cache:")
  drawall=$(field "$out" "draw every page:")
  printf '%-22s %8s %8s %8s %8s %8s %8s | %8s %8s %8s | %6s %6s %6s\n' "$name" "$pages/$mu_pages" \
    "$open" "$first" "$count" "$last" "$drawall" "$mu_all" "$mu_layout" "$mu_first" \
    "$(ratio "$count" "$mu_layout")" "$(ratio "$first" "$mu_first")" "$(ratio "$drawall" "$mu_all")"
done
echo "(milliseconds, best of $runs runs; pages ours/MuPDF's; our full figures in $work/*.qv.N)"
grep -H "^memory:\|^draw every page:\|^page style:" "$work"/*.qv.1 | sed "s|$work/||"

# ---- whole processes, alternating with MuPDF ----

# Each figure the median of $wholeRuns runs (at least 5), our command and
# MuPDF's taking turns so that a busy machine weighs on both alike.
wholeRuns=$((runs < 5 ? 5 : runs))
printf 'var doc = new Document(scriptArgs[0]);\ndoc.layout(320, 480, 16);\nvar page = doc.loadPage(0);\npage.toPixmap([2, 0, 0, 2, 0, 0], DeviceRGB, false);\n' \
  > "$work/first.js"
# Wall milliseconds of one run of a command (output thrown away).
once() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || echo "failed: $*" >&2
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo
printf '%-22s %10s %10s %7s\n' "render --page 0" ours mupdf ratio
for book in "$root/resources/books/lunyu.epub" "$work/prose.epub" "$work/live-manual.en.epub" \
  "$work/pictures.epub"; do
  ours=() theirs=()
  for _ in $(seq "$wholeRuns"); do
    home=$(mktemp -d)
    ours+=("$(QV_HOME=$home once "$qvbook" render "$book" --page 0 --null --size 640x960 --font-size 32)")
    rm -rf "$home"
    theirs+=("$(once mutool run "$work/first.js" "$book")")
  done
  a=$(printf '%s\n' "${ours[@]}" | median)
  b=$(printf '%s\n' "${theirs[@]}" | median)
  printf '%-22s %10s %10s %7s\n' "$(basename "$book")" "$a" "$b" "$(ratio "$a" "$b")"
done
echo "(milliseconds, median of $wholeRuns alternating runs; MuPDF: open, lay out, draw page 0)"

# ---- books that stress the bounds ----

# Wall time and peak resident size of whole processes on the generated
# stress books (tools/bench/stress_books.sh).
echo
"$root/tools/bench/stress_books.sh" "$work" >/dev/null
stress() {  # LABEL COMMAND...
  local label=$1 home
  shift
  home=$(mktemp -d)
  QV_HOME=$home /usr/bin/time -f '%e %M' -o "$work/stress.time" "$@" >/dev/null 2>&1 ||
    echo "failed: $*" >&2
  rm -rf "$home"
  read -r seconds kilobytes < "$work/stress.time"
  printf '%-44s %8s s %8d MB\n' "$label" "$seconds" $((kilobytes / 1024))
}
style=(--size 640x960 --font-size 32)
stress "count, 3 x 1.9 million tiny paragraphs" "$qvbook" count "$work/tiny-paragraphs.epub" "${style[@]}"
stress "first page, 200 MB one-line TXT" "$qvbook" render "$work/one-line.txt" --page 0 --null "${style[@]}"
stress "first page, a million title lines" "$qvbook" render "$work/titles.txt" --page 0 --null "${style[@]}"
stress "count, a million title lines" "$qvbook" count "$work/titles.txt" "${style[@]}"
