#!/usr/bin/env bash
# Installs what is missing, builds optimised and runs the main job:
#   ./run.sh          the shipped sample book
#   ./run.sh BOOK     any book
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)"

qvbook="$build/tools/qvbook/qvbook"
if [ $# -gt 0 ]; then
  exec "$qvbook" "$@"
fi
"$qvbook" help
exec "$qvbook" utf8 "《论语》学而第一：子曰，学而时习之。"
