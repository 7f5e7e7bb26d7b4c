#!/usr/bin/env bash
# qvbook info, toc and render open books through the kernel factory. A small
# PDF is written here byte by byte (cross-reference offsets included): a
# portrait page with a red corner, a landscape page, and a two-entry outline.
set -euo pipefail
export LC_ALL=C
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
passed=0
fail() { echo "FAIL: $*" >&2; exit 1; }

write_pdf() {
  local content='1 0 0 rg 0 792 50 50 re f'
  local objects=(
    '<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R >>'
    '<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>'
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 5 0 R >>'
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 842 595] /Contents 5 0 R >>'
    "<< /Length ${#content} >>
stream
$content
endstream"
    '<< /Type /Outlines /First 7 0 R /Last 8 0 R /Count 2 >>'
    '<< /Title (Opening) /Parent 6 0 R /Next 8 0 R /Dest [3 0 R /Fit] >>'
    '<< /Title (Landscape) /Parent 6 0 R /Prev 7 0 R /Dest [4 0 R /Fit] >>'
  )
  local out=$'%PDF-1.7\n' offsets=() i
  for i in "${!objects[@]}"; do
    offsets+=("${#out}")
    out+="$((i + 1)) 0 obj
${objects[$i]}
endobj
"
  done
  local xref=${#out} count=$((${#objects[@]} + 1))
  out+="xref
0 $count
0000000000 65535 f "$'\n'
  for i in "${offsets[@]}"; do
    out+="$(printf '%010d 00000 n ' "$i")"$'\n'
  done
  out+="trailer
<< /Size $count /Root 1 0 R >>
startxref
$xref
%%EOF
"
  printf '%s' "$out" >"$1"
}

# Width and height from a PNG's IHDR.
png_size() {
  local hex
  hex=$(od -An -tx1 -j16 -N8 "$1" | tr -d ' \n')
  echo "$((16#${hex:0:8}))x$((16#${hex:8:8}))"
}

book="$dir/book.pdf"
write_pdf "$book"

info=$("$QVBOOK" info "$book")
for line in "kernel: QVPdfKernel" "pages: 2" "password: no" "chapters: 2"; do
  grep -qx "$line" <<<"$info" || fail "info lacks '$line': $info"
done
passed=$((passed + 1))

toc=$("$QVBOOK" toc "$book")
expected=$'  0 Opening  -> page 0\n  1 Landscape  -> page 1'
[[ $toc == "$expected" ]] || fail "toc printed: $toc"
passed=$((passed + 1))

# render fits a PDF page into the asked size, scaled.
"$QVBOOK" render "$book" --page 0 --size 640x1136 --scale 2 --out "$dir/p0.png" >/dev/null
[[ $(png_size "$dir/p0.png") == 1280x1810 ]] || fail "page 0 is $(png_size "$dir/p0.png")"
"$QVBOOK" render "$book" --page 1 --size 640x1136 --out "$dir/p1.png" >/dev/null
[[ $(png_size "$dir/p1.png") == 640x452 ]] || fail "page 1 is $(png_size "$dir/p1.png")"
if "$QVBOOK" render "$book" --page 2 --out "$dir/p2.png" 2>/dev/null; then
  fail "a page past the end was drawn"
fi
passed=$((passed + 1))

# --all draws every page as --page N draws it; --null draws and writes
# nothing; --null wants --all, and --all no --page.
"$QVBOOK" render "$book" --all --size 640x1136 --out "$dir/all" >/dev/null
cmp -s "$dir/all/page-0001.png" "$dir/p1.png" || fail "render --all drew page 1 otherwise"
[[ $(png_size "$dir/all/page-0000.png") == 640x905 ]] || fail "--all page 0 is $(png_size "$dir/all/page-0000.png")"
[[ ! -e "$dir/all/page-0002.png" ]] || fail "render --all drew a third page"
null=$("$QVBOOK" render "$book" --null --all --size 640x1136)
grep -q "^2 pages, drawn in" <<<"$null" || fail "render --all --null printed: $null"
grep -q "^memory: peak RSS" <<<"$null" || fail "render --all --null printed no memory: $null"
for bad in "--null" "--all --page 1 --null" "--all" "--all --null --out $dir/x"; do
  # shellcheck disable=SC2086 # the options split on purpose
  if "$QVBOOK" render "$book" $bad 2>/dev/null; then fail "render $bad was taken"; fi
done
passed=$((passed + 1))

# Books that cannot be opened fail with the reason; bad usage is told apart.
printf 'plain text named like a PDF\n' >"$dir/junk.pdf"
for command in info toc; do
  if "$QVBOOK" "$command" "$dir/junk.pdf" 2>"$dir/err"; then fail "$command opened junk"; fi
  grep -q "cannot be opened" "$dir/err" || fail "$command: $(cat "$dir/err")"
  if "$QVBOOK" "$command" "$dir/missing.pdf" 2>/dev/null; then fail "$command opened nothing"; fi
  set +e
  "$QVBOOK" "$command" 2>/dev/null
  status=$?
  set -e
  [[ $status == 2 ]] || fail "$command without a book exited $status"
done
passed=$((passed + 1))

if command -v mutool >/dev/null; then
  mutool clean -E aes-128 -U user -O owner "$book" "$dir/locked.pdf" >/dev/null 2>&1
  if "$QVBOOK" info "$dir/locked.pdf" 2>"$dir/err"; then fail "a locked book was opened"; fi
  grep -q "password-protected; such books cannot be opened" "$dir/err" ||
    fail "locked book: $(cat "$dir/err")"
  passed=$((passed + 1))
else
  echo "note: mutool is missing; the password check is skipped" >&2
fi

echo "$passed passed, 0 failed"
