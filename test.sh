#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (QV_TSAN=1: ThreadSanitizer instead) and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

if [ "${QV_TSAN:-0}" = 1 ]; then
  build=build/tsan
  sanitize=thread
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
else
  build=build/asan
  sanitize=address,undefined
  export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 ${ASAN_OPTIONS:-}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1 ${UBSAN_OPTIONS:-}"
fi

# The sanitized tree builds with clang: it compiles this code about three
# times as fast as GCC does with the same sanitizers, which is most of what
# a new machine pays for this script (README: "What ./test.sh costs").
# The compilers and linker allocate on huge pages (glibc's malloc, where the
# kernel gives them on request): a sanitized compile faulted in its heap 4 KB
# at a time, a fifth of its time (README: "What ./test.sh costs").
jobs=$(nproc)
# Warnings are errors here (not in ./run.sh's build for users).
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE="$sanitize" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQV_WERROR=ON >/dev/null
GLIBC_TUNABLES=glibc.malloc.hugetlb=1 cmake --build "$build" -j "$jobs"
cd "$build"

# Each test program runs whole, once, its suites and cases shuffled (those
# that still need a process a case aside): one process sees what a case
# leaves behind for any later one, and a new order each run finds a suite
# that passes only after another. The seed is printed; QV_TEST_SEED=N
# ./test.sh runs the same orders again. ctest run by hand, without the
# seed, runs a process a suite in the source's order (README: "What
# ./test.sh costs").
export QV_TEST_SEED="${QV_TEST_SEED:-$(( (RANDOM * 32768 + RANDOM) % 99999 + 1 ))}"
echo "Test programs run whole, shuffled with seed $QV_TEST_SEED (QV_TEST_SEED=$QV_TEST_SEED ./test.sh repeats the order)"
# Among the tests (label fuzz, not under ThreadSanitizer): each fuzz target
# once over every input of its committed corpus, no fuzzing.
ctest --output-on-failure -j "$jobs" --timeout 600

# What this run cost (README: "What ./test.sh costs").
../../scripts/ci-cost.sh "$build" || true
