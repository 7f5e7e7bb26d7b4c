#!/usr/bin/env bash
# Installs what is missing, builds optimised and runs the main job:
#   ./run.sh [BOOK [OPTIONS]]  opens the book (by default the shipped sample,
#                              resources/books/lunyu.epub; any EPUB file or
#                              unpacked folder, TXT or PDF) through its kernel
#                              (`qvbook run`), counts its pages in the
#                              background with the layout cache and writes its
#                              first pages as PNG under out/<book name>/; the
#                              caches go below $QV_HOME, by default out/home,
#                              so a second run reuses them.
# Then every page of the view gallery (uidemo) is written headless as PNG
# under out/uidemo/, the application's screens under out/quorvina/, and the
# book (the sample without BOOK) read in the reading screen under
# out/reader/ (its first page and the next). With a display the application
# then starts in a window, reading BOOK when one is given and quitting when
# its reading screen closes (a PDF in the PDF screen, the others in the
# reflowable one). QV_NO_APP=1 skips the application. The application's runs
# talk to the local bookstore (qvbookstore --data out/bookstore), started
# here and stopped by its process id at the end. qvsync (one home's side of
# the cloud sync from the command line) is built with them.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

build="${QV_BUILD_DIR:-build/release}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

cmake --build "$build" -j "$(nproc)" --target qvbook qvdata uidemo quorvina qvbookstore qvsync

export QV_HOME="${QV_HOME:-$PWD/out/home}"
"$build/tools/qvbook/qvbook" run "$@"

mkdir -p out/uidemo
for page in $("$build/tools/uidemo/uidemo" --list-pages); do
  "$build/tools/uidemo/uidemo" --page "$page" --snapshot "out/uidemo/$page.png"
done
echo "gallery pages: out/uidemo/*.png"

[ -n "${QV_NO_APP:-}" ] && exit 0

# The local bookstore the application talks to: the catalogue and its files
# are written below out/bookstore on its first start, its database and
# request log stay there; it stops when this script ends.
store_dir=out/bookstore
mkdir -p "$store_dir"
rm -f "$store_dir/port"
"$build/tools/bookstore/qvbookstore" --data "$store_dir" --port-file "$store_dir/port" &
store_pid=$!
trap 'kill "$store_pid" 2>/dev/null || true' EXIT
for _ in $(seq 1 600); do
  [ -s "$store_dir/port" ] && break
  kill -0 "$store_pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$store_dir/port" ] || { echo "the local bookstore did not start" >&2; exit 1; }
server="http://127.0.0.1:$(cat "$store_dir/port")"

app="$build/quorvina/quorvina"
rm -rf out/quorvina
"$app" --snapshot out/quorvina --server "$server"
echo "the application's screens: out/quorvina/*.png"
book="${1:-resources/books/lunyu.epub}"
read=()
rm -rf out/reader
"$app" --snapshot out/reader --read "$book" --server "$server"
echo "the book in the reading screen: out/reader/*.png"
[ $# -gt 0 ] && read=(--read "$book")
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # The application's home (database, books, settings) stays between runs.
  export QV_HOME="${QV_APP_HOME:-$PWD/out/app-home}"
  "$app" "${read[@]}" --server "$server"
fi
