#!/usr/bin/env bash
# An optimised qvbook loads no shared library but the C run-time and the two
# Debian ships no archive of: every further one costs each run its mapping and
# symbol binding. A library that comes back (a new dependency of a folder the
# tool links, an archive missing from the link) fails here with its name.
# Sanitizer builds link the shared libraries on purpose; nothing is checked
# there.
set -euo pipefail
export LC_ALL=C
allowed='^(linux-vdso\.so\.1|ld-linux-x86-64\.so\.2|libc\.so\.6|libm\.so\.6|libplist-2\.0\.so\.3|libunibreak\.so\.1)$'

loaded=$(ldd "$QVBOOK" | awk '{ sub(/^.*\//, "", $1); print $1 }')
# GCC links the sanitizer's run-time as a shared library, clang into the
# program (which then exports its entry points).
if grep -Eq '^lib(asan|tsan|ubsan)\.' <<<"$loaded" ||
  grep -Eq ' (__asan_init|__tsan_init)$' <<<"$(nm -D "$QVBOOK")"; then
  echo "note: a sanitizer build; nothing checked" >&2
  exit 0
fi
extra=$(grep -Ev "$allowed" <<<"$loaded" || true)
if [[ -n $extra ]]; then
  echo "FAILED: qvbook loads shared libraries it should take from their archives:" >&2
  echo "$extra" >&2
  exit 1
fi
echo "1 passed, 0 failed"
