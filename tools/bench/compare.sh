#!/usr/bin/env bash
# Our engine against MuPDF's own EPUB layout, on the same books in the same run.
#
#   tools/bench/compare.sh [BUILD_DIR]      (default build/release; build qvbook and reader_bench there first)
#   tools/bench/compare.sh --books          (only makes the books below, printing their paths)
#   tools/bench/compare.sh --rows [BUILD_DIR]  (only the speed rows, the last section)
#   tools/bench/compare.sh --docs [BUILD_DIR]  (every EPUB and TXT under /usr/share/doc
#                                              instead, each against MuPDF: see book_rows)
#   tools/bench/compare.sh --table [BUILD_DIR] (the same table for the books below:
#                                              the benchmark's own and the Debian ones)
#   tools/bench/compare.sh --shapes [BUILD_DIR] (only row 12: the books of the shapes
#                                              opening is held to, see row_shapes)
#
# Books: the shipped sample book, a pandoc EPUB of Chinese prose made here
# from the Chinese fortunes of Debian's fortunes-zh package, the Debian
# live-manual EPUB (repacked so that MuPDF opens it: see below), and a 1 MB Chinese TXT book of the same prose, which MuPDF reads as
# one XHTML flow, and a picture-heavy EPUB of about 5 MB made from pictures
# of that prose; a book of 313 short chapters (Debian's Tang poems) and the
# same poems as a PDF laid out by MuPDF; the Ubuntu packaging guide's EPUB
# as Debian ships it (first page only); the Chinese Debian handbook as one
# EPUB with its pictures and as one TXT of its text (about 5 MB and 1.1 MB,
# made by pandoc from Debian's debian-handbook pages). Page: 640x960 pixels, base font 32 pixels (MuPDF: 320x480
# points at 144 dpi, 16-point font).
#
# For each book it prints our figures (qvbook bench), MuPDF's (wall time of
# mutool: all pages drawn, layout only, first page drawn) and the ratios:
#   count/layout  our cold whole-book count over MuPDF's layout of the book
#   first/first   our open-to-first-pixels over MuPDF's (which lays out the
#                 whole book before its first page)
#   draw/draw     our drawing of every page after the count over MuPDF's
#                 all-pages run (layout included there)
# Then the speed rows: every row of the table the reader's speed and memory
# are held to (whole processes taking turns with MuPDF's, the books that
# stress the bounds among them), each both as whole processes and as the
# processes' own figures, medians of at least 5 runs, with its goal
# (QV_BENCH_RUNS sets the runs); last, the goals: every figure the engine is
# held to, ours beside MuPDF's, from the same run.
# Work files go to $QV_BENCH_DIR (default out/bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
books_only='' rows_only='' docs_only='' table_only='' shapes_only=''
case "${1:-}" in
  --books) books_only=1; shift ;;
  --shapes) shapes_only=1; shift ;;
  --rows) rows_only=1; shift ;;
  --docs) docs_only=1; shift ;;
  --table) table_only=1; shift ;;
esac
build=${1:-$root/build/release}
qvbook=$build/tools/qvbook/qvbook
readerBench=$build/tools/bench/reader_bench/reader_bench
work=${QV_BENCH_DIR:-$root/out/bench}
fortunes=/usr/share/games/fortunes/chinese
manual=/usr/share/doc/live-manual/epub/live-manual.en.epub
guide=/usr/share/doc/ubuntu-packaging-guide-epub/ubuntu-packaging-guide.epub
handbook=/usr/share/doc/debian-handbook/html/zh-CN

tools=(mutool pandoc zip awk)
[ -n "$books_only" ] || tools=("$qvbook" "$readerBench" /usr/bin/time "${tools[@]}")
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null 2>&1 || [ -x "$tool" ] || { echo "missing: $tool" >&2; exit 1; }
done
[ -r "$fortunes" ] || { echo "missing $fortunes (package fortunes-zh)" >&2; exit 1; }
[ -r "$guide" ] || { echo "missing $guide (package ubuntu-packaging-guide-epub)" >&2; exit 1; }
[ -r "$handbook/index.html" ] || { echo "missing $handbook (package debian-handbook)" >&2; exit 1; }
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
# A book of short chapters: the 313 poems of Debian's tang300 fortunes, one
# chapter (and one content file) a poem, its title the chapter's title; and
# the same poems laid out by MuPDF as a PDF of our page size, for the PDF
# kernel's drawing of every page.
[ -s "$work/tang300.epub" ] || {
  sed -e 's/\x1b\[[0-9;]*m//g' -e 's/\r//g' "$(dirname "$fortunes")/tang300" | awk '
    BEGIN { print "<html><head><title>唐诗三百首</title></head><body>"; title = 1 }
    $0 == "%" { title = 1; next }
    $0 == "" { next }
    { gsub(/&/, "\\&amp;"); gsub(/</, "\\&lt;")
      if (title) { print "<h1>" $0 "</h1>"; title = 0 } else print "<p>" $0 "</p>" }
    END { print "</body></html>" }' > "$work/tang300.html"
  pandoc -f html -o "$work/tang300.epub" --metadata title="唐诗三百首" --metadata lang=zh-CN \
    "$work/tang300.html" 2>/dev/null
}
[ -s "$work/tang300.pdf" ] ||
  mutool convert -W 320 -H 480 -S 16 -o "$work/tang300.pdf" "$work/tang300.html" 2>/dev/null
[ -s "$work/live-manual.en.epub" ] || {
  rm -rf "$work/manual" && mkdir -p "$work/manual"
  # MuPDF also refuses its spine, which lists places inside files ("a.xhtml#o8")
  # as items of their own: those items go (the files stay in the spine).
  (cd "$work/manual" && unzip -q "$manual" && printf 'application/epub+zip' > mimetype &&
    sed -i '/<itemref idref="[^"]*#/d' OEBPS/content.opf &&
    zip -q -X -0 ../live-manual.en.epub mimetype && zip -q -X -r ../live-manual.en.epub . -x mimetype)
}
# The Chinese Debian handbook: its pages in the order of its table of
# contents, as one EPUB with its pictures and as the text alone (the TXT
# book; MuPDF reads handbook.xhtml, the same text as one XHTML flow).
handbook_pages() {
  grep -o 'href="[^"#]*\.html' "$handbook/index.html" | sed 's/^href="//' | awk '!seen[$0]++' |
    grep -vx index.html
}
[ -s "$work/handbook.epub" ] || {
  (cd "$handbook" && pandoc -f html -o "$work/handbook.epub" --resource-path=. \
    --metadata title="Debian 管理员手册" --metadata lang=zh-CN $(handbook_pages) 2>/dev/null)
}
[ -s "$work/handbook.txt" ] ||
  (cd "$handbook" && pandoc -f html -t plain --wrap=none -o "$work/handbook.txt" $(handbook_pages))
# A TXT file as MuPDF can read it: one XHTML flow, a paragraph a line. $1:
# the TXT file, $2: the XHTML file.
txt_flow() {
  { printf '<?xml version="1.0" encoding="UTF-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml"><head><title>%s</title></head><body>\n' \
      "$(basename "$1")"
    iconv -f UTF-8 -t UTF-8 -c "$1" | sed -e 's/\r$//' -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' |
      awk 'NF { print "<p>" $0 "</p>" }'
    printf '</body></html>\n'; } > "$2"
}
[ -s "$work/handbook.xhtml" ] || txt_flow "$work/handbook.txt" "$work/handbook.xhtml"
printf 'var doc = new Document(scriptArgs[0]);\ndoc.layout(320, 480, 16);\nprint(doc.countPages());\n' \
  > "$work/layout.js"
printf 'var doc = new Document(scriptArgs[0]);\ndoc.layout(320, 480, 16);\nvar page = doc.loadPage(0);\npage.toPixmap([2, 0, 0, 2, 0, 0], DeviceRGB, false);\n' \
  > "$work/first.js"

if [ -n "$books_only" ]; then
  printf '%s\n' "$work/prose.epub" "$work/live-manual.en.epub" "$work/pictures.epub" "$work/prose.txt" \
    "$work/tang300.epub" "$work/tang300.pdf" "$work/handbook.epub" "$work/handbook.txt"
  exit 0
fi

# ---- shared by the sections below ----

# The runs a figure is taken from (QV_BENCH_RUNS, default 3): the first
# section takes the best of them (the machine may be busy with other work,
# which only ever adds time), the sections of whole processes the median of
# at least 5.
runs=${QV_BENCH_RUNS:-3}
# Our page: 640x960 pixels, base font 32 pixels (MuPDF's in layout.js and
# first.js: 320x480 points at 144 dpi, 16-point font).
style=(--size 640x960 --font-size 32)
# MuPDF drawing every page (or the pages given after the book) of that page.
mudraw=(mutool draw -a -W 320 -H 480 -S 16 -r 144 -F pam -o /dev/null)
ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    if (a ~ /^[0-9.]+$/ && b ~ /^[0-9.]+$/ && b > 0) printf "%.2f", a / b; else print "-" }'
}
# The median over the runs of series $1 and $2, taken in turn, of each
# pair's own wall-time ratio (run n of $1 over run n of $2).
pair_ratio() {
  paste -d' ' "$rows/$1.time" "$rows/$2.time" |
    awk 'NF >= 8 && $5 > 0 { printf "%.4f\n", $1 / $5 }' | median |
    awk '{ if ($1 == "-") print "-"; else printf "%.2f", $1 }'
}
# The median of the numbers on stdin, one a line ("-" for none).
median() {
  sort -g | awk '{ v[NR] = $1 }
    END { if (NR == 0) print "-"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# ---- speed rows ----

# The rows the reader's speed and memory are judged by, each measured both
# ways in the same run: whole processes (wall time, and peak resident size
# where memory matters) and the figure the same process prints of its own
# work. Where a row has a counterpart (MuPDF, or the engine's own
# pagination) the two take turns run by run, so a busy machine weighs on
# both alike. Every figure is the median of $rowRuns runs (at least 5), and
# every run starts from a fresh QV_HOME unless its row needs a warm cache.
# Each row names the goal it is held to. Every run's output stays in
# $work/rows. Defined here so that --rows can run it alone; it prints last.
rowRuns=$((runs < 5 ? 5 : runs))
rows=$work/rows
rowHome=  # when set, the QV_HOME of every run (a warm cache); else a fresh one a run

# Runs are timed by the wall clock in microseconds as the shell itself reads
# it (${EPOCHREALTIME/[.,]/}, no command substitution): reading it with `date`
# started a process before and after every run, and on a machine where
# starting a process costs tens of milliseconds those two starts weighed
# more than a short run (the first page of a small book) itself, on both
# sides of every ratio.
# One run of a command as the next run of series $1: wall microseconds, peak
# resident kilobytes and user and system CPU seconds appended to
# $rows/SERIES.time, stdout kept as
# $rows/SERIES.N.out (stderr as .err).
run_as() {
  local series=$1 n=1 home start end
  shift
  if [ -f "$rows/$series.time" ]; then n=$(($(wc -l < "$rows/$series.time") + 1)); fi
  home=${rowHome:-$(mktemp -d)}
  start=${EPOCHREALTIME/[.,]/}
  QV_HOME=$home /usr/bin/time -f '%M %U %S' -o "$rows/$series.rss" "$@" \
    > "$rows/$series.$n.out" 2> "$rows/$series.$n.err" || echo "failed: $*" >&2
  end=${EPOCHREALTIME/[.,]/}
  [ -n "$rowHome" ] || rm -rf "$home"
  echo "$((end - start)) $(tail -1 "$rows/$series.rss")" >> "$rows/$series.time"
}
# Medians over the runs of a series: wall milliseconds, peak megabytes, CPU
# milliseconds (user and system: what a busy machine weighs on least).
wall_ms() { awk '{ printf "%.1f\n", $1 / 1000 }' "$rows/$1.time" | median; }
cpu_ms() { awk '{ printf "%.0f\n", ($3 + $4) * 1000 }' "$rows/$1.time" | median; }
peak_mb() { awk '{ printf "%.1f\n", $2 / 1024 }' "$rows/$1.time" | median; }
# The median over the runs of series $1 of what its process printed: the
# number after text $2 on the first line holding it ($3: the Nth number
# after it, default the first).
figure() {
  local out
  for out in "$rows/$1".*.out; do
    { grep -m1 -F -- "$2" "$out" 2>/dev/null || true; } | awk -v t="$2" -v n="${3:-1}" '{
      rest = substr($0, index($0, t) + length(t))
      for (c = 1; match(rest, /[0-9]+(\.[0-9]+)?/); ++c) {
        if (c == n) { print substr(rest, RSTART, RLENGTH); break }
        rest = substr(rest, RSTART + RLENGTH)
      }
    }'
  done | median
}
difference() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-") print "-"; else printf "%+.1f", a - b }'; }
# A row's first line: what it measures, then the goal it is held to.
heading() { printf '\n%s\n   goal: %s\n' "$1" "$2"; }

# Every book through `qvbook bench --rounds 9` (pictures.epub also drawing
# every page): rows 2, 3, 4 and 6 read their in-process figures from these.
row_benches() {
  local book draw
  for _ in $(seq "$rowRuns"); do
    for book in "${rowBooks[@]}"; do
      draw=(--no-draw)
      case $book in "$work/pictures.epub" | "$work/handbook.epub") draw=() ;; esac
      run_as "bench-$(basename "$book")" "$qvbook" bench "$book" "${style[@]}" --rounds 9 "${draw[@]}"
    done
  done
}

# Row 1: a book's first page as a whole process, ours (which also prints its
# own time to the pixels) against MuPDF opening it, laying out the whole book
# and drawing page 0.
row_first_page() {
  local book name ours mupdf
  heading "1. first page: qvbook render BOOK --page 0 --null vs mutool run first.js BOOK" \
    "<= 1.0x (whole/whole) EPUB; <= 0.15x TXT (MuPDF: the same text as one XHTML flow)"
  printf '   %-26s %9s %7s %8s %10s | %9s %7s %8s | %11s %9s\n' book "whole ms" "CPU ms" "peak MB" \
    "pixels ms" "mupdf ms" "CPU ms" "peak MB" "whole/whole" "CPU/CPU"
  for book in "${epubs[@]}" "$work/prose.txt" "$work/handbook.txt"; do
    name=$(basename "$book") flow=$book
    [ "${book##*.}" != txt ] || flow="${book%.txt}.xhtml"
    for _ in $(seq "$rowRuns"); do
      run_as "first-$name" "$qvbook" render "$book" --page 0 --null "${style[@]}"
      run_as "first-$name-mupdf" mutool run "$work/first.js" "$flow"
    done
    ours=$(wall_ms "first-$name") mupdf=$(wall_ms "first-$name-mupdf")
    printf '   %-26s %9s %7s %8s %10s | %9s %7s %8s | %10sx %8sx\n' "$name" "$ours" \
      "$(cpu_ms "first-$name")" "$(peak_mb "first-$name")" \
      "$(figure "first-$name" "time to the pixels:")" "$mupdf" "$(cpu_ms "first-$name-mupdf")" \
      "$(peak_mb "first-$name-mupdf")" "$(ratio "$ours" "$mupdf")" \
      "$(ratio "$(cpu_ms "first-$name")" "$(cpu_ms "first-$name-mupdf")")"
  done
  echo "   (pixels: what the process prints of itself, from its session's start to the first page's pixels)"
}

# Row 2: open to the first page's pixels inside one process (qvbook bench),
# beside row 1's whole process of the same book.
row_open() {
  local name goal
  heading "2. open to first page in one process: qvbook bench (open; first page drawn, open to pixels)" \
    "<= 10 ms (the sample book, the prose book); <= 20 ms (the picture book)"
  printf '   %-22s %8s %10s %7s | %-s\n' book "open ms" "first ms" goal "whole process (row 1)"
  for name in lunyu.epub prose.epub tang300.epub pictures.epub; do
    goal="<= 10"
    [ "$name" != pictures.epub ] || goal="<= 20"
    printf '   %-22s %8s %10s %7s | %s ms wall, %s ms to the pixels\n' "$name" \
      "$(figure "bench-$name" "open:")" "$(figure "bench-$name" "first page drawn:")" "$goal" \
      "$(wall_ms "first-$name")" "$(figure "first-$name" "time to the pixels:")"
  done
}

# Row 3: memory while every page of the picture book is drawn, as the
# whole process's peak and as the process's own resident size after the
# first and after the last page.
row_memory() {
  local book series first last
  heading "3. memory drawing every page of a picture book: qvbook render BOOK --all --null" \
    "peak <= 64 MB; RSS after the last page within 16 MB of after the first"
  for book in "$work/pictures.epub" "$work/handbook.epub"; do
    series=all-$(basename "$book")
    for _ in $(seq "$rowRuns"); do
      run_as "$series" "$qvbook" render "$book" --all --null "${style[@]}"
      run_as "$series-mupdf" "${mudraw[@]}" "$book"
    done
    echo "   $(basename "$book"):"
    first=$(figure "$series" "memory:" 2) last=$(figure "$series" "memory:" 3)
    printf '   whole process: peak RSS %s MB, %s ms wall, %s ms CPU; MuPDF (mutool draw, every page): peak RSS %s MB, %s ms wall, %s ms CPU\n' \
      "$(peak_mb "$series")" "$(wall_ms "$series")" "$(cpu_ms "$series")" "$(peak_mb "$series-mupdf")" \
      "$(wall_ms "$series-mupdf")" "$(cpu_ms "$series-mupdf")"
    printf '   in-process:    peak RSS %s MB; RSS %s MB after the first page, %s MB after the last (%s MB)\n' \
      "$(figure "$series" "memory:" 1)" "$first" "$last" "$(difference "$last" "$first")"
    first=$(figure "bench-$(basename "$book")" "memory:" 2) last=$(figure "bench-$(basename "$book")" "memory:" 3)
    printf '   qvbook bench:  peak RSS %s MB; RSS %s MB after the first page (before the count), %s MB after the last (%s MB)\n' \
      "$(figure "bench-$(basename "$book")" "memory:" 1)" "$first" "$last" "$(difference "$last" "$first")"
  done
}

# The path of the font file the page style names ("NotoSerifCJK-Regular.ttc#2"
# as `qvbook count` prints it), with its index; the name alone when
# fontconfig does not know it.
style_font() {
  local font file path
  font=$(sed -n 's/^page style:.*, font \(.*\)$/\1/p' "$1" | head -1)
  file=${font%%#*}
  path=$(fc-list --format '%{file}\n' 2>/dev/null | grep -m1 -F "/$file" || true)
  echo "${path:-$file}${font#"$file"}"
}

# Rows 4 and 5 from the same runs: for each book a cold whole-book count
# (fresh home), the engine's own pagination of the book in the same page
# style (qvbook paginate --count: no kernel, no layout cache) and MuPDF's
# layout of it, taking turns. paginate takes characters a line, not a font
# size: the count that `--font-size 32` gives on a 640-pixel page with
# 40-pixel sides; and the face the count names.
paginateStyle=(--count --size 640x960 --margins '40,80,40,80' --chars $(((640 - 80) / 32)))
paginateFont=
count_runs() {
  local book name flow
  for book in "${countBooks[@]}"; do
    name=$(basename "$book")
    flow=$book
    [ "${book##*.}" != txt ] || flow="${book%.txt}.xhtml"
    for _ in $(seq "$rowRuns"); do
      run_as "count-$name" "$qvbook" count "$book" "${style[@]}"
      [ -n "$paginateFont" ] || paginateFont=$(style_font "$rows/count-$name.1.out")
      run_as "paginate-$name" "$qvbook" paginate "$book" "${paginateStyle[@]}" --font "$paginateFont"
      run_as "layout-$name" mutool run "$work/layout.js" "$flow"
    done
  done
}

row_count_vs_engine() {
  local book name
  heading "4. whole-book count through the kernel vs the engine's own pagination, same book and style" \
    "<= 1.15x"
  echo "   in-process: qvbook bench BOOK --rounds 9 (count and engine from a released book, alternating)"
  echo "   whole process: qvbook count BOOK vs qvbook paginate BOOK ${paginateStyle[*]} --font $paginateFont"
  printf '   %-22s %-33s | %-26s |\n' "" "in-process (bench), ms" "whole process, wall ms"
  printf '   %-22s %8s %8s %7s %7s | %8s %8s %7s | %s\n' book "count" "engine" ratio "round's" \
    "count" "paginate" ratio "pages count/paginate"
  for book in "${countBooks[@]}"; do
    name=$(basename "$book")
    local c=count-$name p=paginate-$name b=bench-$name
    # "count vs engine, 9 rounds ...: count C ms (CPU ms), engine E ms (CPU
    # ms); kernel count R x, CPU x (medians); a round's own ratio R x, ..."
    printf '   %-22s %8s %8s %6sx %6sx | %8s %8s %6sx | %s/%s\n' "$name" \
      "$(figure "$b" "count vs engine" 2)" "$(figure "$b" "count vs engine" 4)" \
      "$(figure "$b" "count vs engine" 6)" "$(figure "$b" "count vs engine" 8)" \
      "$(wall_ms "$c")" "$(wall_ms "$p")" "$(ratio "$(wall_ms "$c")" "$(wall_ms "$p")")" \
      "$(figure "$c" "pages:")" "$(figure "$p" "reading order:" 2)"
  done
  echo "   (milliseconds: bench's medians of 9 rounds, then the median over the runs; paginate"
  echo "   lays out without the reader style sheet the kernel applies, so EPUB pages may differ)"
}

row_cold_pagination() {
  local book name whole counted mupdf
  heading "5. cold pagination vs MuPDF's layout: qvbook count BOOK (fresh home) vs mutool run layout.js BOOK" \
    "<= 0.5x every book"
  printf '   %-22s %9s %10s %9s | %9s %10s | %s\n' book "whole ms" "counted in" "mupdf ms" \
    "in/mupdf" "whole/mupdf" "pages ours/mupdf"
  for book in "${countBooks[@]}"; do
    name=$(basename "$book")
    whole=$(wall_ms "count-$name") counted=$(figure "count-$name" "counted in")
    mupdf=$(wall_ms "layout-$name")
    printf '   %-22s %9s %10s %9s | %8sx %9sx | %s/%s\n' "$name" "$whole" "$counted" "$mupdf" \
      "$(ratio "$counted" "$mupdf")" "$(ratio "$whole" "$mupdf")" "$(figure "count-$name" "pages:")" \
      "$(head -1 "$rows/layout-$name.1.out")"
  done
  echo "   (prose.txt: MuPDF reads prose.xhtml, the same prose as one XHTML flow)"
}

# Row 6: a book reopened at its last page with its layout stored: one count
# in a home, then the last page drawn in that home, run after run, taking
# turns with the first page drawn in a fresh home. The first page is what
# one chapter's layout and one page's drawing cost a process (with the same
# opening), so reopening at the end must cost no more than twice that,
# however long the book. In-process: qvbook bench's reopening at the last
# page (warm) against its open to the first page's pixels.
row_last_page() {
  local book name pages home series first
  heading "6. last page with a warm layout cache: qvbook render BOOK --page LAST --null after one count, vs --page 0 in a fresh home" \
    "<= 2x one chapter's layout + one page draw"
  printf '   %-22s %6s | %9s %9s %7s | %9s %9s %7s\n' book pages "last ms" "first ms" ratio \
    "last px" "first px" ratio
  for book in "$work/live-manual.en.epub" "$work/prose.epub"; do
    name=$(basename "$book") series=last-$name first=firstcold-$name
    home=$(mktemp -d)
    rowHome=$home run_as "warm-$name" "$qvbook" count "$book" "${style[@]}"
    pages=$(figure "warm-$name" "pages:")
    for _ in $(seq "$rowRuns"); do
      rowHome=$home run_as "$series" "$qvbook" render "$book" --page $((pages - 1)) --null "${style[@]}"
      run_as "$first" "$qvbook" render "$book" --page 0 --null "${style[@]}"
    done
    rm -rf "$home"
    printf '   %-22s %6s | %9s %9s %6sx | %9s %9s %6sx\n' "$name" "$pages" "$(wall_ms "$series")" \
      "$(wall_ms "$first")" "$(ratio "$(wall_ms "$series")" "$(wall_ms "$first")")" \
      "$(figure "$series" "time to the pixels:")" "$(figure "$first" "time to the pixels:")" \
      "$(ratio "$(figure "$series" "time to the pixels:")" "$(figure "$first" "time to the pixels:")")"
    printf '   %-22s in-process (bench): reopened at the last page, warm, %s ms; open to the first page %s ms; %sx\n' \
      "" "$(figure "bench-$name" "open at the last page, warm cache:")" \
      "$(figure "bench-$name" "first page drawn:")" \
      "$(ratio "$(figure "bench-$name" "open at the last page, warm cache:")" "$(figure "bench-$name" "first page drawn:")")"
  done
  echo "   (last/first ms: whole processes, wall; px: what each process prints of its time to the pixels)"
}

# Rows 7 to 10: the books that stress the bounds (stress_books.sh), each a
# whole process in a fresh home. $1: the row's heading, $2: its goal, $3:
# the text before the process's own figure, then the command.
row_stress() {
  local heading=$1 goal=$2 text=$3 series
  shift 3
  series=stress-$(echo "$heading" | cut -d. -f1)
  for _ in $(seq "$rowRuns"); do run_as "$series" "$@"; done
  heading "$heading" "$goal"
  printf '   whole process: %s ms wall, peak RSS %s MB; in-process: %s ms (%s)\n' "$(wall_ms "$series")" \
    "$(peak_mb "$series")" "$(figure "$series" "$text")" "${text%:}"
}

# Row 11: the PDF kernel drawing every page of a PDF, fitted into our page
# size, against MuPDF drawing them at that size.
row_pdf() {
  local series=pdf-all book=$work/tang300.pdf
  for _ in $(seq "$rowRuns"); do
    run_as "$series" "$qvbook" render "$book" --all --null --size 640x960
    run_as "$series-mupdf" mutool draw -w 640 -h 960 -F pam -o /dev/null "$book"
  done
  heading "11. every page of a PDF: qvbook render tang300.pdf --all --null --size 640x960 vs mutool draw -w 640 -h 960" \
    "<= 1.2x"
  printf '   ours: %s ms wall, %s ms CPU, peak RSS %s MB (%s ms drawing); MuPDF: %s ms wall, %s ms CPU, peak RSS %s MB; %sx wall, %sx CPU\n' \
    "$(wall_ms "$series")" "$(cpu_ms "$series")" "$(peak_mb "$series")" \
    "$(figure "$series" "drawn in")" "$(wall_ms "$series-mupdf")" "$(cpu_ms "$series-mupdf")" \
    "$(peak_mb "$series-mupdf")" "$(ratio "$(wall_ms "$series")" "$(wall_ms "$series-mupdf")")" \
    "$(ratio "$(cpu_ms "$series")" "$(cpu_ms "$series-mupdf")")"
}

# Row 12: books of the shapes that stress opening and memory
# (stress_books.sh makes them): 3,000 tiny chapters, one 5 MB chapter, 20 MB
# of pictures, a 50 MB TXT and a 1,000-page PDF, each beside MuPDF in the
# same run, the two taking turns:
#   first    the first page as a whole process (EPUB and TXT: render --page 0
#            --null against mutool run first.js, the TXT as one XHTML flow;
#            PDF: the first page written as a PNG by both)
#   open     open to the first page's pixels inside one process (qvbook bench
#            --rounds 1 --no-draw)
#   count    a cold whole-book count (qvbook count, fresh home) against
#            MuPDF's layout of the book (EPUB and TXT)
#   memory   drawing every page (render --all --null): the peak, and the
#            resident size after the first and the last page; the 50 MB TXT
#            (60,000 pages) from its bench instead: after the first page and
#            after the whole-book count
# $shapeRuns runs each (QV_SHAPE_RUNS, default $rowRuns).
row_shapes() {
  local shapeRuns=${QV_SHAPE_RUNS:-$rowRuns} book name flow first last open engine kind goal peak bytes
  local shapes=("$work/tiny-chapters.epub" "$work/long-chapter.epub" "$work/pictures-20mb.epub"
    "$work/big.txt" "$work/pages-1000.pdf")
  [ -s "$work/big.xhtml" ] || txt_flow "$work/big.txt" "$work/big.xhtml"
  for _ in $(seq "$shapeRuns"); do
    for book in "${shapes[@]}"; do
      name=shape-$(basename "$book") flow=$book
      case $book in
        *.pdf)
          run_as "$name-first" "$qvbook" render "$book" --page 0 --out "$rows/$name.png" --size 640x960
          run_as "$name-first-mupdf" mutool draw -w 640 -h 960 -o "$rows/$name-mupdf.png" "$book" 1
          run_as "$name-all" "$qvbook" render "$book" --all --null --size 640x960
          run_as "$name-all-mupdf" mutool draw -w 640 -h 960 -F pam -o /dev/null "$book"
          continue ;;
        *.txt) flow="${book%.txt}.xhtml" ;;
      esac
      run_as "$name-first" "$qvbook" render "$book" --page 0 --null "${style[@]}"
      run_as "$name-first-mupdf" mutool run "$work/first.js" "$flow"
      run_as "$name-screen" "$readerBench" --open "$book"
      # A reader's own books hold marks: the same opening with 1,000 notes
      # and underlines stored for the book, one on its first page.
      [ "${book##*.}" != epub ] || run_as "$name-screen-marks" "$readerBench" --open "$book" --marks 1000
      run_as "$name-bench" "$qvbook" bench "$book" "${style[@]}" --rounds 1 --no-draw
      run_as "$name-count" "$qvbook" count "$book" "${style[@]}"
      run_as "$name-layout" mutool run "$work/layout.js" "$flow"
      [ "${book##*.}" = txt ] || run_as "$name-all" "$qvbook" render "$book" --all --null "${style[@]}"
    done
  done
  heading "12. books of the shapes opening is held to, each beside MuPDF (medians of $shapeRuns runs)" \
    "open <= 10 ms (<= 20 ms at 5 MB and over); first page whole/whole <= 1.0x; count <= 0.5x MuPDF's layout; peak <= 64 MB, last page within 16 MB of the first"
  printf '   %-22s %9s %9s %7s | %8s %9s %6s | %9s %9s %7s | %7s %7s %7s\n' book "first ms" "mupdf ms" ratio \
    "open ms" "engine ms" goal "count ms" "mupdf ms" ratio "peak MB" "first" "last"
  for book in "${shapes[@]}"; do
    name=shape-$(basename "$book") kind=${book##*.}
    open=- engine=- goal=-
    if [ "$kind" != pdf ]; then
      open=$(figure "$name-screen" "first page in the reading screen:") goal="<= 10"
      engine=$(figure "$name-bench" "first page drawn:")
      # By the bytes the book holds: an EPUB's unzipped.
      bytes=$(stat -c %s "$book")
      [ "$kind" != epub ] || bytes=$(unzip -l "$book" | awk 'END { print $1 }')
      [ "$bytes" -lt 5000000 ] || goal="<= 20"
    fi
    if [ "$kind" = txt ]; then
      first=$(figure "$name-bench" "memory:" 2) last=$(figure "$name-bench" "memory:" 3)
      peak=$(figure "$name-bench" "memory:" 1)
    else
      first=$(figure "$name-all" "memory:" 2) last=$(figure "$name-all" "memory:" 3)
      peak=$(peak_mb "$name-all")
    fi
    local count=- layout=- countRatio=-
    if [ "$kind" != pdf ]; then
      count=$(wall_ms "$name-count") layout=$(wall_ms "$name-layout")
      countRatio=$(ratio "$count" "$layout")x
    else
      # The PDF's count is its page tree: every page drawn instead, ours
      # against mutool draw's.
      count=$(wall_ms "$name-all") layout=$(wall_ms "$name-all-mupdf")
      countRatio="$(ratio "$count" "$layout")x draw"
    fi
    printf '   %-22s %9s %9s %6sx | %8s %9s %6s | %9s %9s %7s | %7s %7s %7s\n' "$(basename "$book")" \
      "$(wall_ms "$name-first")" "$(wall_ms "$name-first-mupdf")" \
      "$(pair_ratio "$name-first" "$name-first-mupdf")" "$open" "$engine" "$goal" "$count" "$layout" "$countRatio" \
      "$peak" "$first" "$last"
  done
  printf '   open with 1,000 marks stored for the book, ms:'
  for book in "${shapes[@]}"; do
    [ "${book##*.}" = epub ] || continue
    printf ' %s %s;' "$(basename "$book")" "$(figure "shape-$(basename "$book")-screen-marks" "first page in the reading screen:")"
  done
  echo
  echo "   (first: whole processes, wall ms, the ratio the median of each pair's own; open: the reading"
  echo "   screen's, from its making to the first page's image in place, as the app opens a book"
  echo "   (reader_bench --open, 320 x 568 points at scale 2), the screen's own making included; engine:"
  echo "   the kernel's open to the first page's pixels alone (qvbook bench); memory: MB, the TXT's last"
  echo "   after its whole-book count;"
  echo "   the PDF's count columns: every page drawn at 640x960, ours against mutool draw)"
  echo "   load $(cut -d' ' -f1-3 /proc/loadavg) at the end"
}

# The figures the engine is held to, gathered from the rows above: each with
# ours, MuPDF's (or the engine's own) and the goal. Whole processes give
# wall and CPU (user + system) milliseconds, both medians.
goal_line() { printf '   %-44s %16s %16s %14s   %s\n' "$@"; }
whole_vs() {  # $1: label, $2: our series, $3: theirs, $4: goal
  goal_line "$1" "$(wall_ms "$2")/$(cpu_ms "$2")" "$(wall_ms "$3")/$(cpu_ms "$3")" \
    "$(ratio "$(wall_ms "$2")" "$(wall_ms "$3")")x/$(ratio "$(cpu_ms "$2")" "$(cpu_ms "$3")")x" "$4"
}
goals() {
  local first last name
  echo
  echo "goals ($(getconf _NPROCESSORS_ONLN) cores online, $(nproc) usable here; load $(cut -d' ' -f1-3 /proc/loadavg) at the end; medians of $rowRuns runs)"
  goal_line figure ours theirs ratio goal
  echo "   first page, whole process, wall/CPU ms, vs mutool run first.js:"
  for name in tang300.epub "$(basename "$guide")" prose.epub handbook.epub; do
    whole_vs "  $name" "first-$name" "first-$name-mupdf" "<= 1.0x"
  done
  for name in prose.txt handbook.txt; do
    whole_vs "  $name (MuPDF: ${name%.txt}.xhtml)" "first-$name" "first-$name-mupdf" "<= 0.15x"
  done
  echo "   open to first page in one process (qvbook bench, first page drawn), ms:"
  for name in lunyu.epub prose.epub tang300.epub; do
    goal_line "  $name" "$(figure "bench-$name" "first page drawn:")" - - "<= 10 ms"
  done
  echo "   whole-book pagination, whole process (qvbook count vs mutool run layout.js), wall/CPU ms:"
  for name in tang300.epub prose.epub; do
    whole_vs "  $name" "count-$name" "layout-$name" "<= 0.5x"
  done
  for name in pictures.epub handbook.epub; do
    echo "   drawing every page of $name (render --all --null vs mutool draw):"
    goal_line "  peak RSS, MB" "$(peak_mb "all-$name")" "$(peak_mb "all-$name-mupdf")" \
      "$(ratio "$(peak_mb "all-$name")" "$(peak_mb "all-$name-mupdf")")x" "<= 64 MB"
    first=$(figure "all-$name" "memory:" 2) last=$(figure "all-$name" "memory:" 3)
    goal_line "  RSS after the first -> last page, MB" "$first -> $last" - \
      "$(difference "$last" "$first") MB" "last within 16 MB of first"
  done
  echo "   kernel count vs the engine's own pagination (qvbook bench, in-process medians), ms:"
  for name in tang300.epub prose.epub live-manual.en.epub handbook.epub; do
    goal_line "  $name" "$(figure "bench-$name" "count vs engine" 2)" \
      "$(figure "bench-$name" "count vs engine" 4)" "$(figure "bench-$name" "count vs engine" 6)x" \
      "<= 1.15x"
  done
  echo "   every page of a PDF (render tang300.pdf --all --null vs mutool draw), wall/CPU ms:"
  whole_vs "  tang300.pdf" pdf-all pdf-all-mupdf "<= 1.2x"
}

speed_rows() {
  rm -rf "$rows" && mkdir -p "$rows"
  "$root/tools/bench/stress_books.sh" "$work" >/dev/null
  epubs=("$root/resources/books/lunyu.epub" "$work/prose.epub" "$work/tang300.epub" "$guide"
    "$work/live-manual.en.epub"
    "$work/pictures.epub" "$work/handbook.epub")
  countBooks=("$work/prose.epub" "$work/tang300.epub" "$work/live-manual.en.epub" "$work/pictures.epub"
    "$work/handbook.epub" "$work/prose.txt" "$work/handbook.txt")
  rowBooks=("$root/resources/books/lunyu.epub" "${countBooks[@]}")
  echo
  echo "speed rows (median of $rowRuns runs each, milliseconds and MB of 2^20 bytes; runs in $rows)"
  row_benches
  row_first_page
  row_open
  row_memory
  count_runs
  row_count_vs_engine
  row_cold_pagination
  row_last_page
  row_stress "7. first page, 200 MB one-line TXT: qvbook render one-line.txt --page 0 --null" \
    "<= 1 s, <= 128 MB" "time to the pixels:" \
    "$qvbook" render "$work/one-line.txt" --page 0 --null "${style[@]}"
  row_stress "8. first page, a million title lines: qvbook render titles.txt --page 0 --null" \
    "<= 2 s, <= 256 MB" "time to the pixels:" \
    "$qvbook" render "$work/titles.txt" --page 0 --null "${style[@]}"
  row_stress "9. count, a million title lines: qvbook count titles.txt" \
    "<= 2 s, <= 256 MB" "counted in" "$qvbook" count "$work/titles.txt" "${style[@]}"
  row_stress "10. count, 3 x 1.9 million tiny paragraphs: qvbook count tiny-paragraphs.epub" \
    "ends, <= 1 GB" "counted in" "$qvbook" count "$work/tiny-paragraphs.epub" "${style[@]}"
  row_pdf
  row_shapes
  goals
}

# --docs: every EPUB and TXT installed under /usr/share/doc (or only the
# paths matching the extended regular expression QV_DOCS_MATCH); --table:
# the benchmark's own books and the Debian ones it makes or takes. Each
# book measured as the speed rows measure the chosen books, with their goals:
#   cold     first page as a whole process in a fresh home, against MuPDF
#            opening the book (a TXT as one XHTML flow) and drawing page 0,
#            the median of each pair's own ratio (a run of ours and the
#            MuPDF run after it: a spell of load that slows a few runs weighs
#            on both of a pair, where it could move one median alone)
#            (goal <= 0.15x for a TXT of 1 MB or more, where MuPDF lays out
#            the whole flow first and we the first chapter; <= 1.0x for an
#            EPUB and a smaller TXT, where both processes are mostly their
#            own start-up);
#   warm     the same with the home of one earlier run (goal <= 1.0x, as
#            cold);
#   first, last, peak  RSS in MB drawing every page (render --all --null):
#            after the first page, after the last, the peak (goal: last
#            within 16 MB of first, peak <= 64 MB);
#   kernel   the kernel's whole-book count against the engine's own
#            pagination, qvbook bench --rounds 9 in each of the runs: the
#            median of each round's own ratio, then the median over the runs
#            (goal <= 1.15x). The counts of small books take half a
#            millisecond, and the ratio of the medians of three rounds moved
#            by a fifth from one table to the next; the processor a round
#            runs on can change speed by half between rounds, not within one.
#            One process alone is not enough either: on an idle machine,
#            twelve processes in a row gave lunyu 1.07x to 1.15x, each
#            steady over its own rounds.
# Runs alternate ours and MuPDF's, medians over QV_DOCS_RUNS (default 3)
# runs; a "!" marks a figure past its goal, "-" one not measured (MuPDF
# refuses some packages). The last lines count the books past each goal.
# $1: the folder of the runs, $2: what the books are, then the books.
book_rows() {
  local docRuns=${QV_DOCS_RUNS:-3} n=0 book name kind flow home cold warm first last peak kernel
  local -A missed=()
  rows=$1 && rm -rf "$rows" && mkdir -p "$rows"
  local what=$2
  shift 2
  local docBooks=("$@")
  # $1: the name of a variable holding a figure, $2: when it is past its
  # goal (an awk condition on x), $3: the goal's name. Marks and counts it.
  mark() {
    local -n figure_=$1
    if [ "$figure_" != - ] && awk -v x="$figure_" "BEGIN { exit !($2) }"; then
      missed[$3]=$((${missed[$3]:-0} + 1)) figure_="$figure_!"
    fi
  }
  echo
  echo "$what: ${#docBooks[@]} books, medians of $docRuns runs (runs in $rows)"
  printf '%-5s %6s %6s %6s %6s %6s %7s  %s\n' book cold warm first last peak kernel path
  for book in "${docBooks[@]}"; do
    n=$((n + 1)) name=doc$n kind=epub flow=$book
    case ${book,,} in *.txt) kind=txt flow=$rows/$name.xhtml; txt_flow "$book" "$flow" ;; esac
    home=$(mktemp -d)
    rowHome=$home run_as "$name-warmup" "$qvbook" render "$book" --page 0 --null "${style[@]}"
    for _ in $(seq "$docRuns"); do
      run_as "$name-cold" "$qvbook" render "$book" --page 0 --null "${style[@]}"
      run_as "$name-mupdf" mutool run "$work/first.js" "$flow"
      rowHome=$home run_as "$name-warm" "$qvbook" render "$book" --page 0 --null "${style[@]}"
      run_as "$name-all" "$qvbook" render "$book" --all --null "${style[@]}"
      run_as "$name-bench" "$qvbook" bench "$book" "${style[@]}" --rounds 9 --no-draw
    done
    rm -rf "$home"
    # MuPDF's runs that failed (it could not open the book) count as not
    # measured.
    if grep -qi '^error' "$rows/$name-mupdf".1.err 2>/dev/null; then
      cold=- warm=-
    else
      cold=$(pair_ratio "$name-cold" "$name-mupdf")
      warm=$(pair_ratio "$name-warm" "$name-mupdf")
    fi
    first=$(figure "$name-all" "memory:" 2) last=$(figure "$name-all" "memory:" 3)
    peak=$(figure "$name-all" "memory:" 1) kernel=$(figure "$name-bench" "count vs engine" 8)
    if [ "$kind" = txt ] && [ "$(stat -c %s "$book")" -ge 1000000 ]; then
      mark cold "x > 0.15" "cold first page <= 0.15x (TXT of 1 MB or more)"
    else
      mark cold "x > 1.0" "cold first page <= 1.0x (EPUB, smaller TXT)"
      mark warm "x > 1.0" "warm first page <= 1.0x (EPUB, smaller TXT)"
    fi
    [ "$first" = - ] || [ "$last" = - ] ||
      mark last "x - $first > 16" "last page's RSS within 16 MB of the first's"
    mark peak "x > 64" "peak RSS <= 64 MB"
    mark kernel "x > 1.15" "kernel count <= 1.15x"
    printf '%-5s %6s %6s %6s %6s %6s %7s  %s\n' "$n" "$cold" "$warm" "$first" "$last" "$peak" "$kernel" "$book"
  done
  echo "past their goals (load $(cut -d' ' -f1-3 /proc/loadavg) at the end):"
  for goal in "cold first page <= 1.0x (EPUB, smaller TXT)" "warm first page <= 1.0x (EPUB, smaller TXT)" \
    "cold first page <= 0.15x (TXT of 1 MB or more)" "last page's RSS within 16 MB of the first's" "peak RSS <= 64 MB" \
    "kernel count <= 1.15x"; do
    printf '   %-48s %s of %s books\n' "$goal" "${missed[$goal]:-0}" "${#docBooks[@]}"
  done
}

if [ -n "$docs_only" ]; then
  mapfile -t docBooks < <(find /usr/share/doc -type f \( -iname '*.epub' -o -iname '*.txt' \) 2>/dev/null |
    grep -E -- "${QV_DOCS_MATCH:-.}" | sort)
  book_rows "$work/docs" "every EPUB and TXT under /usr/share/doc" "${docBooks[@]}"
  exit 0
fi

if [ -n "$table_only" ]; then
  book_rows "$work/table" "the benchmark's books and Debian's" "$root/resources/books/lunyu.epub" \
    "$work/prose.epub" "$work/live-manual.en.epub" "$work/pictures.epub" "$work/tang300.epub" "$guide" \
    "$work/handbook.epub" "$work/prose.txt" "$work/handbook.txt"
  exit 0
fi

if [ -n "$rows_only" ]; then
  speed_rows
  exit 0
fi

if [ -n "$shapes_only" ]; then
  rm -rf "$rows" && mkdir -p "$rows"
  "$root/tools/bench/stress_books.sh" "$work" >/dev/null
  row_shapes
  exit 0
fi

# ---- timing ----

# Every figure is the best of $runs runs.

# Wall time of a command in milliseconds (its output thrown away), best of
# $runs.
ms() {
  local start end best=
  for _ in $(seq "$runs"); do
    start=${EPOCHREALTIME/[.,]/}
    "$@" >/dev/null 2>&1 || echo "failed: $*" >&2
    end=${EPOCHREALTIME/[.,]/}
    local t=$(((end - start) / 1000))
    [ -z "$best" ] || [ "$t" -lt "$best" ] && best=$t
  done
  echo "$best"
}
# The smallest number after "$2" in our figures files $1.*.
field() {
  cat "$1".* | grep "^$2" | sed -e "s/^$2[^0-9]*//" -e 's/[^0-9.].*//' | sort -g | head -1
}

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

speed_rows
