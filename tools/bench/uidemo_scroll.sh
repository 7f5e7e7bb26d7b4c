#!/usr/bin/env bash
# Frame times of the gallery's table scrolling in a real window, on a
# virtual X display (Xvfb), from an optimised build:
#
#   tools/bench/uidemo_scroll.sh [BUILD_DIR] [SECONDS]   (default build/release, 5 s)
#
# Prints the median and 95th-percentile frame time against 16.7 ms.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/release}"
seconds="${2:-5}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 4 --target uidemo_scroll_bench
exec xvfb-run -a -s "-screen 0 1024x1280x24" "$build/tools/bench/uidemo_scroll/uidemo_scroll_bench" "$seconds"
