#!/usr/bin/env bash
# Books that stress the bounds rather than the common path, made on demand
# (none is kept in the repository):
#
#   tools/bench/stress_books.sh [DIR]     (default $QV_BENCH_DIR or out/bench)
#
#   tiny-paragraphs.epub  three chapters of 1.9 million one-letter paragraphs
#                         each (about 70 KB zipped, 17 MB of XHTML a chapter)
#   one-line.txt          200 MB of prose on a single line
#   titles.txt            a million chapter-title lines (about 10 MB)
#   and the books of the shapes opening is held to (see below)
#
# Prints the paths it made (or found already made).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-${QV_BENCH_DIR:-$root/out/bench}}
mkdir -p "$work"
work=$(cd "$work" && pwd)  # the archive is zipped from a folder of its own
for tool in zip awk python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "missing: $tool" >&2; exit 1; }
done

book=$work/tiny-paragraphs.epub
[ -s "$book" ] || {
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
  mkdir -p "$dir/META-INF" "$dir/OEBPS"
  printf 'application/epub+zip' > "$dir/mimetype"
  cat > "$dir/META-INF/container.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>
XML
  cat > "$dir/OEBPS/content.opf" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="2.0" unique-identifier="id">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/">
    <dc:title>Tiny paragraphs</dc:title><dc:identifier id="id">tiny-paragraphs</dc:identifier><dc:language>en</dc:language>
  </metadata>
  <manifest>
    <item id="c1" href="c1.xhtml" media-type="application/xhtml+xml"/>
    <item id="c2" href="c2.xhtml" media-type="application/xhtml+xml"/>
    <item id="c3" href="c3.xhtml" media-type="application/xhtml+xml"/>
  </manifest>
  <spine><itemref idref="c1"/><itemref idref="c2"/><itemref idref="c3"/></spine>
</package>
XML
  for c in 1 2 3; do
    python3 - "$dir/OEBPS/c$c.xhtml" "$c" <<'PY'
import sys
with open(sys.argv[1], "w") as out:
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml">'
              '<head><title>Chapter %s</title></head><body>\n' % sys.argv[2])
    out.write("<p>a</p>\n" * 1900000)
    out.write("</body></html>\n")
PY
  done
  (cd "$dir" && zip -q -X -0 "$book" mimetype && zip -q -X -9 -r "$book" META-INF OEBPS)
  rm -rf "$dir"
  trap - EXIT
}
echo "$book"

book=$work/one-line.txt
[ -s "$book" ] || python3 - "$book" <<'PY'
import sys
# Words and punctuation, no line break: 200 MB.
chunk = ("The quick brown fox jumps over the lazy dog, and the dog sleeps on. " * 64).encode()
with open(sys.argv[1], "wb") as out:
    left = 200 * 1000 * 1000
    while left > 0:
        out.write(chunk[:left])
        left -= len(chunk)
PY
echo "$book"

book=$work/titles.txt
[ -s "$book" ] || python3 - "$book" <<'PY'
import sys
with open(sys.argv[1], "w", encoding="utf-8") as out:
    for n in range(1, 1000001):
        out.write("第%d章\n" % n)
PY
echo "$book"

# Books of the shapes opening is held to, each beside MuPDF in compare.sh:
#   tiny-chapters.epub   3,000 content files of a heading and a paragraph,
#                        every one in the spine and the table of contents
#   long-chapter.epub    one content file of 5 MB of prose paragraphs
#   pictures-20mb.epub   500 pictures of 40 KB (noise, so they do not shrink
#                        when zipped) between short paragraphs
#   big.txt              50 MB of Chinese prose, a chapter title every 20 KB
#   pages-1000.pdf       1,000 pages of text in three embedded TrueType fonts
#                        shared by every page, under clip paths
# The EPUBs also as one XHTML flow (BOOK.xhtml: what MuPDF lays out of a
# TXT) where compare.sh needs it.
book=$work/tiny-chapters.epub
[ -s "$book" ] || python3 - "$book" <<'PY'
import sys, zipfile
chapters = 3000
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip")
    def put(name, text):
        z.writestr(name, text, compress_type=zipfile.ZIP_DEFLATED)
    put("META-INF/container.xml", '<?xml version="1.0" encoding="UTF-8"?>\n<container version="1.0" '
        'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile '
        'full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>\n')
    items = "".join('<item id="c%d" href="text/c%d.xhtml" media-type="application/xhtml+xml"/>\n' % (n, n)
                    for n in range(1, chapters + 1))
    refs = "".join('<itemref idref="c%d"/>\n' % n for n in range(1, chapters + 1))
    put("OEBPS/content.opf", '<?xml version="1.0" encoding="UTF-8"?>\n<package xmlns="http://www.idpf.org/2007/opf" '
        'version="2.0" unique-identifier="id"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/">'
        '<dc:title>Tiny chapters</dc:title><dc:identifier id="id">tiny-chapters</dc:identifier>'
        '<dc:language>en</dc:language></metadata>\n<manifest>\n<item id="ncx" href="toc.ncx" '
        'media-type="application/x-dtbncx+xml"/>\n' + items + '</manifest>\n<spine toc="ncx">\n' + refs +
        '</spine>\n</package>\n')
    points = "".join('<navPoint id="n%d" playOrder="%d"><navLabel><text>Chapter %d</text></navLabel>'
                     '<content src="text/c%d.xhtml"/></navPoint>\n' % (n, n, n, n) for n in range(1, chapters + 1))
    put("OEBPS/toc.ncx", '<?xml version="1.0" encoding="UTF-8"?>\n<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" '
        'version="2005-1"><head><meta name="dtb:uid" content="tiny-chapters"/></head><docTitle><text>Tiny '
        'chapters</text></docTitle><navMap>\n' + points + '</navMap></ncx>\n')
    for n in range(1, chapters + 1):
        put("OEBPS/text/c%d.xhtml" % n, '<?xml version="1.0" encoding="UTF-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml">'
            '<head><title>Chapter %d</title></head><body><h1>Chapter %d</h1><p>The %dth of three thousand '
            'chapters, a single short paragraph long.</p></body></html>\n' % (n, n, n))
PY
echo "$book"

# One XHTML file of prose paragraphs, about $2 bytes, in an EPUB of its own.
# $1: the book, $2: bytes of text, $3: pictures between the paragraphs (0
# for none).
prose_epub() {
  python3 - "$@" <<'PY'
import random, sys, zipfile, zlib, struct
book, size, pictures = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(7)
words = ("the quick brown fox jumps over a lazy dog while seven wizards quietly judge "
         "boxing matches and every reader turns the page to see what happens next").split()
def paragraph():
    return " ".join(rng.choice(words) for _ in range(rng.randint(40, 120))).capitalize() + "."
def png(seed, width=128, height=100):
    r = random.Random(seed)
    raw = b"".join(b"\0" + bytes(r.getrandbits(8) for _ in range(width * 3)) for _ in range(height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))
with zipfile.ZipFile(book, "w") as z:
    z.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip")
    def put(name, data, method=zipfile.ZIP_DEFLATED):
        z.writestr(name, data, compress_type=method)
    put("META-INF/container.xml", '<?xml version="1.0" encoding="UTF-8"?>\n<container version="1.0" '
        'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile '
        'full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>\n')
    body, written, n = [], 0, 0
    while written < size or n < pictures:
        p = "<p>%s</p>\n" % paragraph()
        body.append(p)
        written += len(p)
        if n < pictures and len(body) % 2 == 0:
            n += 1
            put("OEBPS/images/p%03d.png" % n, png(n), zipfile.ZIP_STORED)
            body.append('<p><img src="images/p%03d.png" alt="picture %d"/></p>\n' % (n, n))
    images = "".join('<item id="p%d" href="images/p%03d.png" media-type="image/png"/>\n' % (i, i)
                     for i in range(1, n + 1))
    put("OEBPS/content.opf", '<?xml version="1.0" encoding="UTF-8"?>\n<package xmlns="http://www.idpf.org/2007/opf" '
        'version="2.0" unique-identifier="id"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/">'
        '<dc:title>Prose</dc:title><dc:identifier id="id">prose-%d</dc:identifier><dc:language>en</dc:language>'
        '</metadata>\n<manifest>\n<item id="c1" href="c1.xhtml" media-type="application/xhtml+xml"/>\n%s'
        '</manifest>\n<spine><itemref idref="c1"/></spine>\n</package>\n' % (size, images))
    put("OEBPS/c1.xhtml", '<?xml version="1.0" encoding="UTF-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml">'
        '<head><title>Prose</title></head><body>\n<h1>Prose</h1>\n' + "".join(body) + "</body></html>\n")
PY
}
book=$work/long-chapter.epub
[ -s "$book" ] || prose_epub "$book" 5000000 0
echo "$book"
book=$work/pictures-20mb.epub
[ -s "$book" ] || prose_epub "$book" 300000 500
echo "$book"

book=$work/big.txt
[ -s "$book" ] || python3 - "$book" <<'PY'
import random, sys
rng = random.Random(7)
# Common characters and the full-width punctuation of Chinese prose.
common = "的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学对可她里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三已老从动两长"
stops = "，，，。？！"
with open(sys.argv[1], "w", encoding="utf-8") as out:
    size, chapter = 0, 0
    while size < 50 * 1000 * 1000:
        chapter += 1
        text = ["第%d章\n" % chapter]
        for _ in range(16):
            sentence = "".join(rng.choice(common) for _ in range(rng.randint(120, 400)))
            cut = [sentence[i:i + 15] + rng.choice(stops) for i in range(0, len(sentence), 15)]
            text.append("\u3000\u3000" + "".join(cut) + "\n")
        block = "".join(text)
        out.write(block)
        size += len(block.encode("utf-8"))
PY
echo "$book"

book=$work/pages-1000.pdf
[ -s "$book" ] || python3 - "$book" 1000 <<'PY'
import sys, zlib
out, pages = sys.argv[1], int(sys.argv[2])
fonts = ["/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
         "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"]
objects = {}
number = 3
fontObjects = []
for i, path in enumerate(fonts):
    data = open(path, "rb").read()
    packed = zlib.compress(data)
    objects[number] = (b"<< /Type /Font /Subtype /TrueType /BaseFont /F%d /FirstChar 32 /LastChar 126 "
                       b"/Encoding /WinAnsiEncoding /FontDescriptor %d 0 R >>" % (i, number + 1))
    objects[number + 1] = (b"<< /Type /FontDescriptor /FontName /F%d /Flags 32 /FontBBox [0 -250 1000 900] "
                           b"/ItalicAngle 0 /Ascent 900 /Descent -250 /CapHeight 700 /StemV 80 "
                           b"/FontFile2 %d 0 R >>" % (i, number + 2))
    objects[number + 2] = (b"<< /Length %d /Length1 %d /Filter /FlateDecode >>\nstream\n" % (len(packed), len(data)) +
                           packed + b"\nendstream")
    fontObjects.append(number)
    number += 3
resources = b" ".join(b"/F%d %d 0 R" % (i, o) for i, o in enumerate(fontObjects))
kids = []
for page in range(pages):
    lines = [b"q 50 50 495 742 re W n"]
    for line in range(40):
        lines.append(b"BT /F%d 11 Tf 60 %d Td (Page %d, line %d: the quick brown fox jumps over the lazy dog.) Tj ET"
                     % (line % len(fonts), 800 - line * 19, page + 1, line + 1))
    lines.append(b"Q q 100 100 m 300 120 l 200 300 l h W n 0.8 0.2 0.2 rg 0 0 595 842 re f Q")
    stream = zlib.compress(b"\n".join(lines))
    objects[number] = b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(stream) + stream + b"\nendstream"
    objects[number + 1] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << " +
                           resources + b" >> >> /Contents %d 0 R >>" % number)
    kids.append(number + 1)
    number += 2
objects[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
objects[2] = b"<< /Type /Pages /Count %d /Kids [" % pages + b" ".join(b"%d 0 R" % k for k in kids) + b"] >>"
pdf = bytearray(b"%PDF-1.7\n")
offsets = {}
for n in range(1, number):
    offsets[n] = len(pdf)
    pdf += b"%d 0 obj\n" % n + objects[n] + b"\nendobj\n"
xref = len(pdf)
pdf += b"xref\n0 %d\n0000000000 65535 f \n" % number
for n in range(1, number):
    pdf += b"%010d 00000 n \n" % offsets[n]
pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (number, xref)
open(out, "wb").write(bytes(pdf))
PY
echo "$book"
