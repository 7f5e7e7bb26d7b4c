#!/usr/bin/env bash
# Start-up of the application: the whole process to its first frame, beside
# a bare SDL2 program that opens a window and paints one frame (the floor).
#
#   tools/bench/app_start.sh [BUILD_DIR] [RUNS]   (default build/release, 7 runs)
#
# QV_START_PROGRAM names another quorvina to time in place of the build
# folder's (one copied aside before a change, placed in the same folder so
# it finds the same resources); nothing is built then.
#
# Four rows, medians of RUNS in milliseconds: headless (quorvina --snapshot
# of one picture, the bare program filling a picture in memory) and in a
# window on a virtual X display (Xvfb), each warm (a home used before) and
# fresh (a new, empty home: database, resources unpacked, first-launch guide).
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/release}"
runs="${2:-7}"
if [[ $build == build/release && ${3:-} != --window-rows && -z ${QV_START_PROGRAM:-} ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
if [[ ${3:-} != --window-rows && -z ${QV_START_PROGRAM:-} ]]; then
  cmake --build "$build" -j 4 --target quorvina app_start_bare_sdl >/dev/null
fi
app="${QV_START_PROGRAM:-$build/quorvina/quorvina}"
bare="$build/tools/bench/app_start/app_start_bare_sdl"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# ms COMMAND...: the wall time of one run, in milliseconds.
ms() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# series NAME HOME-MODE COMMAND...: RUNS runs; HOME-MODE warm reuses one
# home (primed once), fresh makes a new one per run.
series() {
  local name=$1 mode=$2
  shift 2
  local home="$tmp/warm-$name"
  if [[ $mode == warm ]]; then QV_HOME="$home" "$@" >/dev/null 2>&1 || true; fi
  for ((i = 0; i < runs; i++)); do
    if [[ $mode == fresh ]]; then home="$tmp/fresh-$name-$i"; fi
    QV_HOME="$home" ms "$@"
  done | median
}

# In a window: the virtual display runs once for all the window rows.
window_rows() {
  export QV_EXIT_AFTER_FIRST_FRAME=1
  printf '%-34s %8s %8s\n' "first frame, median of $runs" quorvina bare-sdl
  printf '%-34s %8s %8s\n' "window, warm" "$(series win-warm warm "$app")" "$(series bare warm "$bare")"
  printf '%-34s %8s %8s\n' "window, fresh home" "$(series win-fresh fresh "$app")" "$(series bare2 warm "$bare")"
}
if [[ ${3:-} == --window-rows ]]; then
  window_rows
  exit 0
fi

printf '%-34s %8s %8s\n' "headless, warm" \
  "$(series hl-warm warm "$app" --snapshot "$tmp/first.png" --wait 0)" "$(series hbare warm "$bare" --headless)"
printf '%-34s %8s %8s\n' "headless, fresh home" \
  "$(series hl-fresh fresh "$app" --snapshot "$tmp/first.png" --wait 0)" "$(series hbare2 warm "$bare" --headless)"
# The window rows run again inside the virtual display (its shell keeps no
# functions of this one).
xvfb-run -a -s "-screen 0 1024x1280x24" bash "$0" "$build" "$runs" --window-rows
