#!/usr/bin/env bash
# qvbook render draws the CJK text of a PDF whose fonts are not embedded with
# the system's Noto CJK faces: STSong-Light (serif) with Noto Serif CJK, and
# STHeiti (sans) with Noto Sans CJK. The serif page must match the reference
# picture drawn when this was checked by eye, and differ from the sans page.
# QV_REBASELINE=1 rewrites the reference.
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
reference="$here/testdata/stsong_light_serif.png"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if [[ ! -f /usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc ]]; then
  echo "note: fonts-noto-cjk is missing; nothing checked" >&2
  exit 0
fi

# Two pages with the same five ideographs (UCS-2 codes over UniGB-UCS2-H):
# page 0 in STSong-Light, flagged serif; page 1 in STHeiti-Regular, not.
python3 - "$dir/book.pdf" <<'PY'
import sys
text = "<5B66800C65F64E604E4B>"
def font(name, flags, first):
    return [
        f"<< /Type /Font /Subtype /Type0 /BaseFont /{name} /Encoding /UniGB-UCS2-H "
        f"/DescendantFonts [{first + 1} 0 R] >>",
        f"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /{name} "
        f"/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> "
        f"/FontDescriptor {first + 2} 0 R /DW 1000 >>",
        f"<< /Type /FontDescriptor /FontName /{name} /Flags {flags} "
        f"/FontBBox [-25 -254 1000 880] /ItalicAngle 0 /Ascent 880 /Descent -120 "
        f"/CapHeight 880 /StemV 93 >>",
    ]
content = f"BT /F1 32 Tf 10 18 Td {text} Tj ET"
objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 60] "
    "/Resources << /Font << /F1 6 0 R >> >> /Contents 5 0 R >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 60] "
    "/Resources << /Font << /F1 9 0 R >> >> /Contents 5 0 R >>",
    f"<< /Length {len(content)} >>\nstream\n{content}\nendstream",
] + font("STSong-Light", 6, 6) + font("STHeiti-Regular", 4, 9)
out = b"%PDF-1.7\n"
offsets = []
for number, body in enumerate(objects, 1):
    offsets.append(len(out))
    out += f"{number} 0 obj\n{body}\nendobj\n".encode()
xref = len(out)
out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
for offset in offsets:
    out += f"{offset:010d} 00000 n \n".encode()
out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
open(sys.argv[1], "wb").write(out)
PY

for page in 0 1; do
  "$QVBOOK" render "$dir/book.pdf" --page "$page" --size 400x120 \
    --resources "$dir" --out "$dir/p$page.png" >/dev/null
done

if [[ ${QV_REBASELINE:-} == 1 ]]; then
  cp "$dir/p0.png" "$reference"
  echo "rewrote $reference"
fi
cmp -s "$dir/p0.png" "$reference" || fail "the STSong-Light page differs from $reference"
! cmp -s "$dir/p0.png" "$dir/p1.png" || fail "the serif and sans pages are drawn alike"
echo "2 passed, 0 failed"
