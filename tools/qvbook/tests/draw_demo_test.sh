#!/usr/bin/env bash
# qvbook draw-demo writes a PNG test sheet of every drawing primitive.
set -euo pipefail
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$QVBOOK" draw-demo "$dir/sheet.png" >/dev/null
# PNG signature, then an IHDR of 1000 x 1290 pixels.
header=$(od -An -tx1 -N24 "$dir/sheet.png" | tr -d ' \n')
[[ $header == 89504e470d0a1a0a0000000d49484452000003e80000050a ]] || {
  echo "unexpected header $header" >&2
  exit 1
}
# A blank sheet compresses to almost nothing; the drawn one does not.
size=$(stat -c %s "$dir/sheet.png")
(( size > 50000 )) || { echo "sheet too small ($size bytes)" >&2; exit 1; }
if "$QVBOOK" draw-demo 2>/dev/null; then
  echo "missing argument was accepted" >&2
  exit 1
fi
if "$QVBOOK" draw-demo /nonexistent-dir/sheet.png 2>/dev/null; then
  echo "an unwritable output was reported as written" >&2
  exit 1
fi
echo "1 passed, 0 failed"
