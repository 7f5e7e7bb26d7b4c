#!/usr/bin/env bash
# Builds the libFuzzer targets of tools/fuzz with clang (build/fuzz: the
# targets and the libraries they need, nothing else) and runs them.
#
#   scripts/fuzz.sh [SECONDS]
#
# SECONDS > 0 (default 600): fuzzes every target for that long on a copy of
# its seed corpus in build/fuzz/runs/<target>/corpus, at most QV_FUZZ_JOBS
# targets at a time (default 3, one core each). Inputs that crash, leak, run
# out of memory or time out are kept as files in
# build/fuzz/runs/<target>/findings/; fuzzing goes on past them until the time
# is up. Exits non-zero when any target found something.
#
# SECONDS = 0: no fuzzing; every target runs once over each file of its
# committed corpus (tools/fuzz/corpus/<target>/), so every reproducer kept
# there keeps passing. ./test.sh runs the same replay as ctest tests of its
# own tree (fuzz_replay.<target>).
#
# QV_FUZZ_TARGETS="zip xml" limits either mode to some targets.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-600}
case $seconds in
  '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS]" >&2; exit 2 ;;
esac
parallel=${QV_FUZZ_JOBS:-3}
build=build/fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_FUZZ=ON \
  -DQV_SANITIZE=fuzzer-no-link,address,undefined >/dev/null
GLIBC_TUNABLES=glibc.malloc.hugetlb=1 cmake --build "$build" --target fuzz_targets -j "${QV_FUZZ_BUILD_JOBS:-$(nproc)}"

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1 ${UBSAN_OPTIONS:-}"

targets=()
for exe in "$build"/tools/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name=${exe##*/fuzz_}
  if [ -n "${QV_FUZZ_TARGETS:-}" ] && [[ " $QV_FUZZ_TARGETS " != *" $name "* ]]; then
    continue
  fi
  targets+=("$name")
done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets built" >&2; exit 1; }

# --- regression: each committed input once -------------------------------
if [ "$seconds" = 0 ]; then
  failed=0
  for name in "${targets[@]}"; do
    files=(tools/fuzz/corpus/"$name"/*)
    log="$build/regress-$name.log"
    if "$build/tools/fuzz/fuzz_$name" "${files[@]}" >"$log" 2>&1; then
      echo "fuzz_$name: ${#files[@]} inputs pass"
    else
      echo "fuzz_$name: FAILED on its corpus; log $log:" >&2
      grep -E "Running:|ERROR|SUMMARY|#[0-9]+ 0x" "$log" | tail -40 >&2
      failed=1
    fi
  done
  exit $failed
fi

# --- fuzzing ---------------------------------------------------------------
run_one() {
  local name=$1
  local work="$build/runs/$name"
  mkdir -p "$work/corpus" "$work/findings"
  cp -n tools/fuzz/corpus/"$name"/* "$work/corpus/" 2>/dev/null || true
  local dict=()
  [ -f "tools/fuzz/dict/$name.dict" ] && dict=("-dict=tools/fuzz/dict/$name.dict")
  # Fork mode with one child: a crash is written to findings/ and the run
  # goes on with a fresh child until the time is up.
  "$build/tools/fuzz/fuzz_$name" "$work/corpus" "${dict[@]}" -max_total_time="$seconds" \
    -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
    -artifact_prefix="$root/$work/findings/" -print_final_stats=1 >"$work/log" 2>&1 || true
}

echo "fuzzing ${targets[*]} for ${seconds}s each, $parallel at a time"
running=0
for name in "${targets[@]}"; do
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

status=0
for name in "${targets[@]}"; do
  work="$build/runs/$name"
  findings=$(find "$work/findings" -type f | sort)
  stats=$(grep -E "^#[0-9]+.*(DONE|cov:)" "$work/log" | tail -1 || true)
  echo "fuzz_$name: ${stats:-no statistics (see $work/log)}"
  if [ -n "$findings" ]; then
    status=1
    echo "$findings" | sed 's/^/  finding: /'
  fi
done
if [ $status != 0 ]; then
  echo "Reproduce with build/fuzz/tools/fuzz/fuzz_<target> FILE; once fixed, copy the file" \
       "into tools/fuzz/corpus/<target>/ so that ./test.sh keeps it fixed." >&2
fi
exit $status
