#!/usr/bin/env bash
# What the last ./test.sh cost, in core-minutes, and how long it would take
# on a machine of CORES cores (default 2).
#
#   scripts/ci-cost.sh [--cores N] [--top N] [BUILD_DIR]   (default build/asan)
#
# Build: every step of BUILD_DIR/.ninja_log (the latest run of each output);
# the fuzz targets' replay builds and runs in that tree too.
# A step's time is its wall time, which is its cost in core-time when the
# machine was not oversubscribed. Tests: "Test time" of every test in
# BUILD_DIR/Testing/Temporary/LastTest.log (the last ctest run).
set -euo pipefail
cd "$(dirname "$0")/.."

cores=2
top=0
build=build/asan
while [ $# -gt 0 ]; do
  case $1 in
    --cores) cores=$2; shift 2 ;;
    --top) top=$2; shift 2 ;;
    -h | --help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "usage: scripts/ci-cost.sh [--cores N] [--top N] [BUILD_DIR]" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done

exec python3 - "$cores" "$top" "$build" <<'EOF'
import heapq
import os
import re
import sys

cores, top, build = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]


def ninja_steps(path):
    """(seconds, output) of the latest run of every step of a .ninja_log."""
    latest = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("#"):
                continue
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 5:
                continue
            start, end, _, output, command = parts[:5]
            latest[output] = (int(start), int(end), command)
    # A step with several outputs is logged once an output: count it once.
    steps = {}
    for output, (start, end, command) in latest.items():
        steps.setdefault((start, end, command), output)
    return sorted(((end - start) / 1000.0, output) for (start, end, _), output in steps.items())


def kind(output):
    if output.endswith(".o"):
        return "compile"
    if output.endswith(".a"):
        return "archive"
    base = os.path.basename(output)
    if "." not in base:
        return "link"
    return "other"


def test_times(path):
    """(seconds, name) of every test of ctest's LastTest.log."""
    tests, name = [], None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.match(r"^\d+/\d+ Test: (.*)$", line)
            if m:
                name = m.group(1).strip()
                continue
            m = re.match(r"^Test time =\s*([0-9.]+) sec", line)
            if m and name is not None:
                tests.append((float(m.group(1)), name))
                name = None
    return sorted(tests)


def on_cores(times, n):
    """Wall time of the jobs on n cores, longest first (as ctest -j and a
    busy ninja roughly schedule them); no job waits for another."""
    slots = [0.0] * n
    for t in sorted(times, reverse=True):
        heapq.heapreplace(slots, slots[0] + t)
    return max(slots)


def minutes(seconds):
    return seconds / 60.0


def show_top(rows, what):
    if top > 0:
        print(f"  slowest {what}:")
        for seconds, name in sorted(rows, reverse=True)[:top]:
            print(f"    {seconds:8.1f} s  {name}")


total_core = 0.0
total_wall = 0.0
found = False
for directory in (build,):
    log = os.path.join(directory, ".ninja_log")
    if not os.path.exists(log):
        print(f"{log}: missing (no build yet)")
        continue
    found = True
    steps = ninja_steps(log)
    by_kind = {}
    for seconds, output in steps:
        by_kind[kind(output)] = by_kind.get(kind(output), 0.0) + seconds
    core = sum(s for s, _ in steps)
    wall = on_cores([s for s, _ in steps], cores)
    total_core += core
    total_wall += wall
    parts = ", ".join(f"{k} {minutes(v):.1f}" for k, v in sorted(by_kind.items(), key=lambda kv: -kv[1]))
    longest = steps[-1] if steps else (0.0, "-")
    print(f"build {directory}: {len(steps)} steps, {minutes(core):.1f} core-minutes ({parts}); "
          f"longest step {longest[0]:.0f} s ({longest[1]})")
    show_top(steps, "steps")

log = os.path.join(build, "Testing", "Temporary", "LastTest.log")
if os.path.exists(log):
    tests = test_times(log)
    core = sum(t for t, _ in tests)
    wall = on_cores([t for t, _ in tests], cores)
    total_core += core
    total_wall += wall
    longest = tests[-1] if tests else (0.0, "-")
    print(f"tests: {len(tests)} tests, {minutes(core):.1f} core-minutes; "
          f"longest {longest[0]:.0f} s ({longest[1]})")
    show_top(tests, "tests")
else:
    print(f"{log}: missing (no ctest run yet)")

if found or os.path.exists(log):
    print(f"total: {minutes(total_core):.1f} core-minutes; on {cores} cores about "
          f"{minutes(total_wall):.0f} minutes of build and tests")
EOF
