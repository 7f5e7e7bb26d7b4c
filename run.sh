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
# reflowable one). QV_NO_APP=1 skips the application.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

build="${QV_BUILD_DIR:-build/release}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

cmake --build "$build" -j "$(nproc)" --target qvbook uidemo quorvina

export QV_HOME="${QV_HOME:-$PWD/out/home}"
"$build/tools/qvbook/qvbook" run "$@"

mkdir -p out/uidemo
for page in $("$build/tools/uidemo/uidemo" --list-pages); do
  "$build/tools/uidemo/uidemo" --page "$page" --snapshot "out/uidemo/$page.png"
done
echo "gallery pages: out/uidemo/*.png"

[ -n "${QV_NO_APP:-}" ] && exit 0
app="$build/quorvina/quorvina"
rm -rf out/quorvina
"$app" --snapshot out/quorvina
echo "the application's screens: out/quorvina/*.png"
book="${1:-resources/books/lunyu.epub}"
read=()
rm -rf out/reader
"$app" --snapshot out/reader --read "$book"
echo "the book in the reading screen: out/reader/*.png"
[ $# -gt 0 ] && read=(--read "$book")
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # The application's home (database, books, settings) stays between runs.
  export QV_HOME="${QV_APP_HOME:-$PWD/out/app-home}"
  exec "$app" "${read[@]}"
fi
