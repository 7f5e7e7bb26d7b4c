#!/usr/bin/env bash
# Installs what is missing, builds optimised and runs:
#   ./run.sh                   the application: in a window when there is a
#                              display, else its screens headless as PNG
#                              under out/quorvina/ (quorvina --snapshot)
#   ./run.sh BOOK [OPTIONS]    the book job on any EPUB (file or unpacked
#                              folder), TXT or PDF book (`qvbook run`)
# The book is opened through its kernel, its pages are counted in the
# background with the layout cache, and its first pages are written as PNG
# under out/<book name>/ (see `qvbook run` for the options). The caches go
# below $QV_HOME, by default out/home, so a second run reuses them.
# Then every page of the view gallery (uidemo) is written headless as PNG
# under out/uidemo/.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

build="${QV_BUILD_DIR:-build/release}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

if [ $# -eq 0 ]; then
  cmake --build "$build" -j "$(nproc)" --target quorvina
  app="$build/app/quorvina/quorvina"
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    # The application's home (database, books, settings) stays between runs.
    export QV_HOME="${QV_HOME:-$PWD/out/app-home}"
    exec "$app"
  fi
  rm -rf out/quorvina
  "$app" --snapshot out/quorvina
  echo "no display: the application's screens are in out/quorvina/*.png"
  exit 0
fi

cmake --build "$build" -j "$(nproc)" --target qvbook uidemo

export QV_HOME="${QV_HOME:-$PWD/out/home}"
"$build/tools/qvbook/qvbook" run "$@"

mkdir -p out/uidemo
for page in $("$build/tools/uidemo/uidemo" --list-pages); do
  "$build/tools/uidemo/uidemo" --page "$page" --snapshot "out/uidemo/$page.png"
done
echo "gallery pages: out/uidemo/*.png"
