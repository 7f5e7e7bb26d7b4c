#!/bin/bash
# cmake/hot_code.sh [BUILD_DIR]: writes cmake/hot_code.txt, the functions
# qvbook runs when it opens, counts and draws books, for the linker to lay
# out side by side (see qv_drop_unreached_code in Quorvina.cmake).
#
# The program's code is mapped from its file, and the kernel maps each page
# a call touches together with its neighbours (64 KB at a time). Spread over
# seven megabytes of code, the 1.2 MB a book's drawing runs left about 5 MB
# of the file resident; laid out together, about as much as it runs.
#
# Run it after changes that move the engine's work to other functions
# (nothing breaks when it is stale: the functions it does not name are laid
# out after the ones it does). Needs valgrind, an optimised build of qvbook
# (default build/release) and the benchmark's books (tools/bench/compare.sh
# --books). The names are the linker's (mangled), one a line, sorted.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
qvbook=$build/tools/qvbook/qvbook
books=out/bench
for need in "$qvbook" "$books/prose.epub"; do
  [ -e "$need" ] || { echo "hot_code.sh: $need is missing" >&2; exit 1; }
done
command -v valgrind >/dev/null || { echo "hot_code.sh: needs valgrind" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
style=(--size 640x960 --font-size 32)

# One run under callgrind in a fresh home (nothing cached), its profile kept.
profile() {
  local home
  home=$(mktemp -d "$work/home.XXXX")
  QV_HOME=$home valgrind --tool=callgrind --demangle=no --compress-strings=no \
    --callgrind-out-file="$work/profile.$((++runs))" "$qvbook" "$@" >/dev/null 2>&1 ||
    echo "hot_code.sh: qvbook $* failed; its functions are left out" >&2
}
runs=0

# What the benchmark's rows run: first pages (EPUB, TXT), whole books (PDF too)
# counted and drawn, and the open, count and draw of `qvbook bench`.
for book in handbook.epub tang300.epub pictures.epub prose.epub live-manual.en.epub \
  handbook.txt prose.txt; do
  [ -e "$books/$book" ] && profile render "$books/$book" --page 0 --null "${style[@]}"
done
profile render "$books/prose.epub" --all --null "${style[@]}"
profile render "$books/pictures.epub" --all --null "${style[@]}"
profile render "$books/tang300.pdf" --all --null --size 640x960
profile count "$books/tang300.epub" "${style[@]}"
profile bench "$books/prose.epub" "${style[@]}" --rounds 1

# A profile names each function once as `fn=NAME` after the `ob=` line of
# the file it is in; only the program's own are wanted, under their symbol
# names (a recursive call's second frame is NAME'2; the start before main
# and unnamed code are no symbols).
program=$(readlink -f "$qvbook")
cat "$work"/profile.* | awk -v program="$program" '
  /^ob=/ { current = substr($0, 4) }
  /^fn=/ && current == program {
    name = substr($0, 4)
    sub(/\047[0-9]+$/, "", name)
    if (name !~ /^0x/ && name !~ /[ ()]/) print name
  }
' | LC_ALL=C sort -u > cmake/hot_code.txt
echo "hot_code.sh: $(wc -l < cmake/hot_code.txt) functions from $runs runs in cmake/hot_code.txt"
