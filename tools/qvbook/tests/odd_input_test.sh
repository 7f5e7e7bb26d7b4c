#!/usr/bin/env bash
# Plainly wrong command lines and odd books. Every bad value is refused with
# one line naming the option, the value and what it may be (exit 2); a
# command that cannot serve a kind of book says so before opening anything;
# a pipe, a socket or a link to a device is never read, and a book holding
# one still opens; a TXT book in UTF-16 without a byte-order mark reads the
# same through the engine and through its kernel.
set -euo pipefail
export LC_ALL=C.UTF-8
source "$(dirname "$0")/checks.sh"
book="$QV_SOURCE_DIR/resources/books/lunyu.epub"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export QV_HOME="$tmp/home"

# Runs qvbook (bounded: a blocked open must fail the check, not hang the
# suite); the exit status goes to $status, stderr to $tmp/err.
run() {
  set +e
  timeout 60 "$QVBOOK" "$@" >"$tmp/out" 2>"$tmp/err"
  status=$?
  set -e
}

# answers STATUS EXPECTED-STDERR-LINE COMMAND ARGS...: that exit status and
# exactly that one line on stderr.
answers() {
  local want=$1 expected=$2
  shift 2
  run "$@"
  if [[ $status != "$want" || "$(cat "$tmp/err")" != "$expected" ]]; then
    echo "  qvbook $*: exit $status, stderr: $(cat "$tmp/err")" >&2
    return 1
  fi
}
# refused EXPECTED-STDERR-LINE COMMAND ARGS...: a bad command line (exit 2).
refused() { answers 2 "$@"; }

printf 'not really a PDF\n' >"$tmp/a.pdf"
printf '第一章\n正文。\n' >"$tmp/a.txt"

page="expected a whole number, 0 or more"
for value in -1 abc 3x ""; do
  check "render --page '$value'" refused "qvbook render: --page '$value': $page" \
    render "$book" --page "$value" --out "$tmp/p.png"
done
check "select --page -1" refused "qvbook select: --page '-1': $page" select "$book" --page -1 1 2 3 4
check "hit --page abc" refused "qvbook hit: --page 'abc': $page" hit "$book" --page abc 1 2
check "count --chapter -1" refused "qvbook count: --chapter '-1': $page" count "$book" --chapter -1
check "run --pages 0" refused \
  "qvbook run: --pages '0': expected a whole number from 1 to 10000" run "$book" --pages 0
check "render --chars 0" refused \
  "qvbook render: --chars '0': expected a whole number from 1 to 500" \
  render "$book" --page 0 --out "$tmp/p.png" --chars 0
check "paginate --chars 0" refused \
  "qvbook paginate: --chars '0': expected a whole number from 1 to 1000" paginate "$book" --chars 0
for size in 0x0 100000x100000 640 axb; do
  check "render --size $size" refused \
    "qvbook render: --size '$size': expected WxH in pixels, each side from 64 to 8192" \
    render "$book" --page 0 --out "$tmp/p.png" --size "$size"
done
check "paginate --size 0x0" refused \
  "qvbook paginate: --size '0x0': expected WxH in pixels, each side from 16 to 8192" \
  paginate "$book" --size 0x0
check "--margins not four numbers" refused \
  "qvbook count: --margins '1,2,3': expected L,T,R,B in pixels, each from 0 to 2047" \
  count "$book" --margins 1,2,3
check "--font-size 0" refused "qvbook bench: --font-size '0': expected pixels from 4 to 512" \
  bench "$book" --font-size 0
# Margins that leave nothing to write in, whichever option comes first.
check "margins wider than the page" refused \
  "qvbook render: --margins '300,10,300,10': they leave no text area on a 600x800 page (at least 16 pixels a side must stay)" \
  render "$book" --page 0 --out "$tmp/p.png" --margins 300,10,300,10 --size 600x800
check "margins taller than the page" refused \
  "qvbook paginate: --margins '10,400,10,400': they leave no text area on a 480x800 page (at least 16 pixels a side must stay)" \
  paginate "$book" --margins 10,400,10,400
check "a point that is no number" refused \
  "qvbook tap: point coordinate 'x1': expected page pixels, a number between -1e6 and 1e6" \
  tap "$book" --page 0 x1 2
check "PDF --size" refused \
  "qvbook render: --size '0x0': expected WxH in pixels, each side from 16 to 8192" \
  render "$tmp/a.pdf" --out "$tmp/p.png" --size 0x0

# Commands that cannot serve a kind of book say what they need, up front.
for line in "select 1 2 3 4" "tap 1 2"; do
  read -r command points <<<"$line"
  check "$command on a PDF" refused \
    "qvbook $command: $tmp/a.pdf: needs an EPUB or TXT book (PDF pages have no text layout to touch)" \
    "$command" "$tmp/a.pdf" --page 0 $points
done
check "bench on a PDF" refused \
  "qvbook bench: $tmp/a.pdf: needs an EPUB or TXT book (PDF books have fixed pages; nothing to typeset)" \
  bench "$tmp/a.pdf"
xhtml="needs one XHTML content file: BOOK.epub:ENTRY, FOLDER:ENTRY or a file"
check "xhtml without an entry" refused "qvbook xhtml: $book: $xhtml" xhtml "$book"
check "xhtml of a TXT chapter" refused "qvbook xhtml: $tmp/a.txt:0: $xhtml" xhtml "$tmp/a.txt:0"
check "cat of a TXT chapter" refused \
  "qvbook cat: $tmp/a.txt:3: needs a file or an archive entry; a TXT or PDF book has no entries (qvbook txt lists a TXT book's chapters)" \
  cat "$tmp/a.txt:3"

# Special paths: refused unread, or the book opens without touching them.
mkfifo "$tmp/pipe.epub" "$tmp/pipe.txt"
ln -s /dev/zero "$tmp/zero.txt"
ln -s /dev/zero "$tmp/zero.pdf"
mkdir "$tmp/folder.txt"
python3 -c 'import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$tmp/sock.epub"
special="not a regular file or folder (a pipe, socket or device); not read"
for path in pipe.epub pipe.txt zero.txt zero.pdf sock.epub; do
  for command in info render; do
    args=("$tmp/$path")
    [[ $command == render ]] && args+=(--page 0 --out "$tmp/p.png")
    check "$command $path" answers 1 "qvbook $command: $tmp/$path: $special" "$command" "${args[@]}"
  done
done
for path in pipe.txt zero.txt; do
  check "txt $path" answers 1 "qvbook txt: $tmp/$path: $special" txt "$tmp/$path"
  check "paginate $path" answers 1 "qvbook paginate: $tmp/$path: $special" paginate "$tmp/$path"
done
check "info on a folder named .txt" eval \
  'run info "$tmp/folder.txt"; [[ $status == 1 ]] && grep -q "cannot be opened" "$tmp/err"'

# An unpacked book with a pipe for a chapter and a link to a device beside
# its files opens; the pipe's chapter has no pages.
mkdir -p "$tmp/unpacked"
(cd "$tmp/unpacked" && unzip -q "$book")
rm "$tmp/unpacked/EPUB/text/ch002.xhtml"
mkfifo "$tmp/unpacked/EPUB/text/ch002.xhtml"
ln -s /dev/zero "$tmp/unpacked/EPUB/zero.css"
check "unpacked book with a pipe chapter opens" eval \
  'run count "$tmp/unpacked"; [[ $status == 0 ]] && grep -q "^pages: [1-9]" "$tmp/out"'
check "its first page draws" eval \
  'run render "$tmp/unpacked" --page 0 --out "$tmp/u.png"; [[ $status == 0 && -s "$tmp/u.png" ]]'

# UTF-16 without a mark: detected, and the same chapters through the engine
# and through the kernel.
chinese=/usr/share/games/fortunes/tang300
if [[ -r $chinese ]]; then
  for order in BE LE; do
    iconv -f UTF-8 -t "UTF-16$order" "$chinese" >"$tmp/tang-$order.txt"
    run txt "$tmp/tang-$order.txt"
    check "UTF-16$order detected" grep -q "^encoding: UTF-16$order" "$tmp/out"
    txtChapters=$(sed -n 's/^chapters: //p' "$tmp/out")
    # The kernel's content files are the chapter list's ranges (its
    # "chapters" are the titled ones only).
    run info "$tmp/tang-$order.txt"
    infoChapters=$(sed -n 's/^outlines: //p' "$tmp/out")
    check "UTF-16$order chapters agree ($txtChapters, $infoChapters)" \
      test -n "$txtChapters" -a "$txtChapters" = "$infoChapters"
    run render "$tmp/tang-$order.txt:0" --page 0 --out "$tmp/tang.png"
    check "UTF-16$order draws" test "$status" = 0 -a -s "$tmp/tang.png"
  done
else
  echo "note: $chinese is missing (fortunes-zh); the BOM-less UTF-16 book is skipped" >&2
fi

# One numbering: run and render --all name their pages alike, from 0.
run run "$book" --out "$tmp/run" --pages 2
check "run writes page-0000 and page-0001" test -s "$tmp/run/lunyu-epub/page-0000.png" -a \
  -s "$tmp/run/lunyu-epub/page-0001.png"
run render "$book" --all --out "$tmp/all"
check "render --all starts at page-0000" test -s "$tmp/all/page-0000.png"
check "the same page has the same name" cmp -s "$tmp/run/lunyu-epub/page-0001.png" \
  "$tmp/all/page-0001.png"
# One page by number: the first content file's pages are found without
# counting the whole book, the others through the count; both name the
# pages render --all names. --null draws and writes nothing.
pages=$(ls "$tmp/all" | wc -l)
for page in 0 1 $((pages - 1)); do
  run render "$book" --page "$page" --out "$tmp/one-$page.png"
  check "render --page $page is page-$page of render --all" cmp -s "$tmp/one-$page.png" \
    "$(printf '%s/page-%04d.png' "$tmp/all" "$page")"
done
run render "$book" --page 1 --null
check "render --page 1 --null draws without writing" eval \
  '[[ $status == 0 ]] && grep -q " drawn$" "$tmp/out" && [[ ! -e "$tmp/null.png" ]]'
run render "$book" --page 1 --null --out "$tmp/null.png"
check "render --null with --out is refused" eval '[[ $status == 2 && ! -e "$tmp/null.png" ]]'
run help
check "help states the numbering" grep -q "numbers pages, chapters and content files from 0" "$tmp/out"

report
