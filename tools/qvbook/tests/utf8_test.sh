#!/usr/bin/env bash
# qvbook utf8 decodes text and names the line-breaking classes.
set -euo pipefail
out=$("$QVBOOK" utf8 "中，")
grep -q '^2 units$' <<<"$out"
grep -q 'U+4E2D  ideograph' <<<"$out"
grep -q 'U+FF0C  cjk-punct,stop,no-line-start' <<<"$out"
if "$QVBOOK" utf8 2>/dev/null; then
  echo "missing argument was accepted" >&2
  exit 1
fi
echo "1 passed, 0 failed"
