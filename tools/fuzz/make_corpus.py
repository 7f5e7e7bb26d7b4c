#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora (tools/fuzz/corpus/<target>/) and the
small broken books of tools/fuzz/testdata/hostile/.

Everything is made here from scratch and deterministically (fixed ZIP dates,
gzip times of 0), so running the script again rewrites the same bytes. Inputs
that would be large (bombs of a gigabyte, 10,000-deep documents) are not
written here: hostile_test.cpp makes them in a temporary folder when it runs.

    python3 tools/fuzz/make_corpus.py
"""

import gzip
import io
import os
import struct
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
HOSTILE = os.path.join(HERE, "testdata", "hostile")
DATE = (2020, 1, 1, 0, 0, 0)


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# --- ZIP -------------------------------------------------------------------


def zip_bytes(entries, comment=b""):
    """entries: (name, bytes, method) with method 0 stored or 8 deflated."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data, method in entries:
            info = zipfile.ZipInfo(name, DATE)
            info.compress_type = zipfile.ZIP_DEFLATED if method == 8 else zipfile.ZIP_STORED
            info.external_attr = 0o644 << 16
            z.writestr(info, data)
        z.comment = comment
    return out.getvalue()


def raw_deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def raw_zip(entries):
    """A ZIP written by hand, for records no well-behaved writer produces.
    entries: dicts with name, payload (bytes as stored), method, csize, usize."""
    out = b""
    directory = b""
    for e in entries:
        name = e["name"].encode("utf-8") if isinstance(e["name"], str) else e["name"]
        payload = e["payload"]
        csize = e.get("csize", len(payload))
        usize = e["usize"]
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, e["method"], 0, 0x21, 0,
                           csize, usize, len(name), 0) + name + payload
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, 20, 0, e["method"],
                                 0, 0x21, 0, csize, usize, len(name), 0, 0, 0, 0, 0,
                                 offset) + name
    start = len(out)
    out += directory
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries),
                       len(directory), start, 0)
    return out


# --- books -------------------------------------------------------------------

CONTAINER = ('<?xml version="1.0"?>\n'
             '<container version="1.0" '
             'xmlns="urn:oasis:names:tc:opendocument:xmlns:container">\n'
             '<rootfiles><rootfile full-path="{opf}" '
             'media-type="application/oebps-package+xml"/></rootfiles></container>\n')


def package(manifest, spine, toc="ncx"):
    items = "\n".join('<item id="%s" href="%s" media-type="%s"/>' % m for m in manifest)
    refs = "\n".join('<itemref idref="%s"/>' % s for s in spine)
    toc_attr = ' toc="%s"' % toc if toc else ""
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<package xmlns="http://www.idpf.org/2007/opf" version="2.0" '
            'unique-identifier="id">\n'
            '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/">'
            '<dc:title>T</dc:title></metadata>\n'
            '<manifest>\n' + items + '\n</manifest>\n'
            '<spine' + toc_attr + '>\n' + refs + '\n</spine>\n</package>\n')


def ncx(points):
    count = [0]

    def point(p):
        label, src, children = p
        count[0] += 1
        number = count[0]
        inner = "".join(point(c) for c in children)
        return ('<navPoint id="n%d" playOrder="%d"><navLabel><text>%s</text></navLabel>'
                '<content src="%s"/>%s</navPoint>' % (number, number, label, src, inner))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1">'
            '<head/><docTitle><text>T</text></docTitle><navMap>' +
            "".join(point(p) for p in points) + '</navMap></ncx>\n')


def xhtml(title, body, style=""):
    head_style = "<style>%s</style>" % style if style else ""
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<html xmlns="http://www.w3.org/1999/xhtml"><head><title>%s</title>%s'
            '<link rel="stylesheet" type="text/css" href="../Styles/s.css"/></head>'
            '<body>%s</body></html>\n' % (title, head_style, body))


CSS = ("@charset \"utf-8\";\n"
       "body { font-family: serif; margin: 0 5% }\n"
       "p, .text { text-indent: 2em; line-height: 1.5; color: #333 }\n"
       "h1.title { font-size: 1.6em; text-align: center; border-bottom: 1px solid red }\n"
       ".note { float: right; width: 30%; background: #eee url(../Images/n.png) no-repeat }\n")

CHAPTER1 = xhtml("One", '<h1 class="title">子曰</h1><p>学而时习之，不亦说乎&nbsp;&mdash;</p>'
                 '<p id="sec2" class="note">有朋自远方来<img src="../Images/a.png" '
                 'width="20" height="20"/></p>')
CHAPTER2 = xhtml("Two", '<p style="color:blue;margin:1em">人不知而不愠，不亦君子乎？</p>',
                 "p { color: green }")


def png(width, height, pixels=None):
    """A PNG of 8-bit grey pixels; `pixels` None leaves out the image data, so
    only the header declares the size."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
    if pixels is not None:
        rows = b"".join(b"\x00" + bytes(pixels[y * width:(y + 1) * width]) for y in range(height))
        out += chunk(b"IDAT", zlib.compress(rows))
    return out + chunk(b"IEND", b"")


PNG_SMALL = png(4, 4, [0, 64, 128, 255] * 4)

# Every kind of block the layout treats apart: a drop cap, a body picture, a
# gallery, a full-screen picture, a footnote, a table, lists, floats.
SPECIAL = xhtml("Special",
                '<p><span class="qv-dropCaps">春</span>眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。</p>'
                '<div class="qv-bodyPic"><img src="../Images/a.png" alt="a"/><p>图一</p></div>'
                '<div class="qv-gallery"><div><img src="../Images/a.png"/></div>'
                '<div><img src="../Images/a.png" width="200" height="300"/></div></div>'
                '<p class="qv-singlePara">独段</p><p><img class="qv-fullScreen" src="../Images/a.png"/></p>'
                '<p>注<a class="qv-footnote" href="#n1"><img class="qv-smallImage" src="../Images/a.png"/></a></p>'
                '<table><tr><th>甲</th><td>乙</td></tr><tr><td style="width:30%">丙</td><td>丁</td></tr></table>'
                '<ul><li>one</li><li>two<ol><li>deep</li></ol></li></ul>'
                '<p><span style="float:left;width:40px;border:1px solid red">浮</span>'
                'Floating words around a box, long enough to wrap over several lines.</p>'
                '<h2 id="n1" style="text-align:center;font-size:2em">End</h2>',
                "span { color: #c00 } td { padding: 2px; border: 1px solid #000 }")


def book_files(manifest_extra=(), spine_extra=(), ncx_points=None, drop=(), opf="OEBPS/content.opf",
               container=None):
    manifest = [("ch1", "Text/ch1.xhtml", "application/xhtml+xml"),
                ("ch2", "Text/ch2.xhtml", "application/xhtml+xml"),
                ("css", "Styles/s.css", "text/css"),
                ("ncx", "toc.ncx", "application/x-dtbncx+xml")] + list(manifest_extra)
    spine = ["ch1", "ch2"] + list(spine_extra)
    points = ncx_points if ncx_points is not None else [
        ("Chapter 1", "Text/ch1.xhtml", [("Part", "Text/ch1.xhtml#sec2", [])]),
        ("Chapter 2", "Text/ch2.xhtml", [])]
    files = [("mimetype", "application/epub+zip"),
             ("META-INF/container.xml", container or CONTAINER.format(opf=opf)),
             (opf, package(manifest, spine)),
             ("OEBPS/toc.ncx", ncx(points)),
             ("OEBPS/Text/ch1.xhtml", CHAPTER1),
             ("OEBPS/Text/ch2.xhtml", CHAPTER2),
             ("OEBPS/Styles/s.css", CSS),
             ("quorvina", "version=1.4\n")]
    return [(n, d) for n, d in files if n not in drop]


def epub(files, deflate=True):
    entries = []
    for name, data in files:
        if isinstance(data, str):
            data = data.encode("utf-8")
        entries.append((name, data, 0 if name == "mimetype" or not deflate else 8))
    return zip_bytes(entries)


def parts(files):
    """The fuzz_epub text form of a book: "@@ name" lines between the files."""
    out = b""
    for name, data in files:
        if isinstance(data, str):
            data = data.encode("utf-8")
        out += b"@@ " + name.encode("utf-8") + b"\n" + data + b"\n"
    return out


# --- PDF ---------------------------------------------------------------------


def pdf(objects, root=1, compress_streams=False):
    """objects: bodies of objects 1..n; a body of the form (dict, data) is a stream."""
    out = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        if isinstance(body, tuple):
            d, data = body
            if isinstance(data, str):
                data = data.encode("latin-1")
            if compress_streams:
                data = zlib.compress(data)
                d += " /Filter /FlateDecode"
            body = ("<< %s /Length %d >>\nstream\n" % (d, len(data))).encode() + data + b"\nendstream"
        elif isinstance(body, str):
            body = body.encode("latin-1")
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, root, xref)
    return out


def text_page_pdf(text="Hello PDF", media="0 0 200 200", compress=False, outline=False):
    content = "BT /F1 24 Tf 20 100 Td (%s) Tj ET 1 0 0 rg 10 10 30 30 re f" % text
    objects = [
        "<< /Type /Catalog /Pages 2 0 R%s >>" % (" /Outlines 6 0 R" if outline else ""),
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [%s] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>" % media,
        ("", content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    if outline:
        objects += ["<< /Type /Outlines /First 7 0 R /Last 7 0 R /Count 1 >>",
                    "<< /Title (Chapter) /Parent 6 0 R /Dest [3 0 R /Fit] >>"]
    return pdf(objects, compress_streams=compress)


def image_pdf(width, height, data=b"\x00\x80\xff" * 4):
    """A page that paints an image whose dictionary declares width x height."""
    objects = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
        "/Resources << /XObject << /Im1 5 0 R >> >> >>",
        ("", "q 100 0 0 100 0 0 cm /Im1 Do Q"),
        ("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
         "/BitsPerComponent 8" % (width, height), data),
    ]
    return pdf(objects)


def outline_pdf(items, catalog_extra="", extra_objects=(), top=None):
    """One text page with an outline whose entries are written as given: each
    item the body of an outline entry (objects 7, 8, ...; the outline root is
    object 6, the page object 3), so entries may point anywhere, themselves
    and each other included; the root's /Last is the `top`th entry (all of
    them by default). `extra_objects` follow the entries."""
    top = len(items) if top is None else top
    content = "BT /F1 24 Tf 20 100 Td (Outline) Tj ET"
    objects = [
        "<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R%s >>" % catalog_extra,
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        ("", content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Outlines /First 7 0 R /Last %d 0 R /Count %d >>" % (6 + top, top),
    ]
    return pdf(objects + list(items) + list(extra_objects))


# Outlines that are malformed in the ways a loader has to survive: entries
# that lead back to themselves or to an ancestor, destinations through name
# trees that loop or hold the wrong types, and an outline too deep to walk.
def broken_outlines():
    cases = {}
    # The second entry's /Next leads back to the first, which has a child
    # whose /Parent and /First lead back to itself.
    cases["outline-next-loop.pdf"] = outline_pdf([
        "<< /Title (One) /Parent 6 0 R /Next 8 0 R /First 9 0 R /Last 9 0 R /Count 1 /Dest [3 0 R /Fit] >>",
        "<< /Title (Two) /Parent 6 0 R /Prev 7 0 R /Next 7 0 R /Dest [3 0 R /XYZ 0 200 0] >>",
        "<< /Title (Child) /Parent 7 0 R /First 9 0 R /Next 7 0 R /Dest [3 0 R /Fit] >>",
    ])
    # Named destinations through a /Dests name tree whose kids contain
    # themselves, and a /Names array with the wrong types in it.
    cases["outline-dest-tree-loop.pdf"] = outline_pdf([
        "<< /Title (Named) /Parent 6 0 R /Next 8 0 R /Dest (chapter) >>",
        "<< /Title (Missing) /Parent 6 0 R /Prev 7 0 R /Next 9 0 R /Dest /nowhere >>",
        "<< /Title (Action) /Parent 6 0 R /Prev 8 0 R /A << /S /GoTo /D (chapter) >> >>",
    ], catalog_extra=" /Names << /Dests 10 0 R >> /Dests 11 0 R",
       extra_objects=["<< /Kids [10 0 R 12 0 R] /Limits [(a) (z)] >>",
                      "<< /nowhere 11 0 R >>",
                      "<< /Names [(chapter) 12 0 R (c) 5 /x] /Kids [12 0 R] /Limits [(a) (z)] >>"])
    # Titles, destinations and links of the wrong types.
    cases["outline-wrong-types.pdf"] = outline_pdf([
        "<< /Title 42 /Parent 6 0 R /Next 8 0 R /First 3 /Dest 7 0 R >>",
        "<< /Title <FEFF4E2D> /Parent 6 0 R /Prev 7 0 R /Next 9 0 R /Dest [99 0 R /Fit] >>",
        "<< /Title (Link) /Parent 6 0 R /Prev 8 0 R /A << /S /URI /URI 5 >> /First 6 0 R >>",
    ])
    # 200 entries each the only child of the one before.
    deep = ["<< /Title (Level %d) /Parent %d 0 R /First %d 0 R /Last %d 0 R /Count 1 /Dest [3 0 R /Fit] >>"
            % (i, 6 + i, 8 + i, 8 + i) for i in range(199)]
    deep.append("<< /Title (Level 199) /Parent 205 0 R /Dest [3 0 R /Fit] >>")
    cases["outline-deep.pdf"] = outline_pdf(deep, top=1)
    return cases


# --- corpora -----------------------------------------------------------------


def make_corpora():
    z = os.path.join(CORPUS, "zip")
    write(z, "book.epub", epub(book_files()))
    write(z, "stored.zip", zip_bytes([("a.txt", b"stored text\n", 0), ("dir/", b"", 0)]))
    write(z, "comment.zip", zip_bytes([("x.txt", b"x" * 100, 8)], comment=b"PK\x05\x06 in a comment"))
    write(z, "prefixed.zip", b"MZ self-extractor stub " * 4 + zip_bytes([("p.txt", b"prefixed", 8)]))
    write(z, "nested.zip", zip_bytes([("inner.zip", zip_bytes([("deep.txt", b"deep", 8)]), 0),
                                      ("inner2.epub", zip_bytes([("e.txt", b"e", 0)]), 8),
                                      ("t.txt.gz", gzip.compress(b"gz in zip", mtime=0), 0)]))
    write(z, "empty.zip", zip_bytes([]))
    write(z, "zip64.zip", zip64_archive())
    write(z, "liar.zip", raw_zip([{"name": "short.txt", "payload": raw_deflate(b"A" * 5000),
                                   "method": 8, "usize": 10},
                                  {"name": "stored-sizes.txt", "payload": b"0123456789",
                                   "method": 0, "csize": 4, "usize": 10}]))

    g = os.path.join(CORPUS, "gzip")
    write(g, "plain.gz", gzip.compress(b"hello gzip\n" * 20, mtime=0))
    write(g, "empty.gz", gzip.compress(b"", mtime=0))
    write(g, "flags.gz", gzip_with_header(b"named\n", name=b"n.txt", comment=b"c", extra=b"ab",
                                          hcrc=True))
    write(g, "two-members.gz", gzip.compress(b"one\n", mtime=0) + gzip.compress(b"two\n", mtime=0))

    x = os.path.join(CORPUS, "xml")
    write(x, "opf.xml", package([("a", "a%20b.xhtml", "application/xhtml+xml")], ["a"]))
    write(x, "ncx.xml", ncx([("One", "a.xhtml#x", [("Two", "b.xhtml", [])])]))
    write(x, "xhtml.xml", CHAPTER1)
    write(x, "entities.xml", '<!DOCTYPE html [<!ENTITY e "E">]><p a="&e;&nbsp;&amp;">'
                             '&nbsp;&Nbsp;&foo;&#x4E2D;&#20013;<![CDATA[<x>]]><!-- c --><?pi x?></p>')
    write(x, "gbk.xml", b'<?xml version="1.0" encoding="gbk"?><p>\xd6\xd0\xce\xc4</p>')
    write(x, "big5.xml", b'<?xml version="1.0" encoding="big5"?><p>\xa4\xa4\xa4\xe5</p>')
    write(x, "latin1.xml", b'<?xml version="1.0" encoding="iso-8859-1"?><p>\x93q\x94 \x80</p>')
    write(x, "utf16.xml", '<?xml version="1.0" encoding="UTF-16"?><p>中文</p>'.encode("utf-16"))
    write(x, "given-encoding.xml", b"\x03<p>\xd6\xd0</p>")  # first byte 3: read as GBK
    write(x, "stop.xml", "<a><stop/><b>never</b></a>")
    # Plain UTF-8 that the fast parser takes (declaration, document type,
    # references, line ends, prefixes), and one it must leave to expat.
    write(x, "plain-ncx.xml",
          b'<?xml version="1.0" encoding="UTF-8"?>\r\n<!DOCTYPE ncx PUBLIC "-//NISO//DTD ncx '
          b'2005-1//EN" "http://www.daisy.org/z3986/2005/ncx-2005-1.dtd">\n<ncx:ncx a="x&#9;y\r\nz"'
          b" b='&lt;&amp;'><navMap><navPoint id=\"n1\"><navLabel><text>One &#x4E8C;\r three"
          b'</text></navLabel><content src="a.xhtml#x"/></navPoint><!-- c --></navMap></ncx:ncx>\n')
    write(x, "public-id-nul.xml", b'<!DOCTYPE a PUBLIC "p\0" "s"><a/>')

    p = os.path.join(CORPUS, "pdf")
    write(p, "text.pdf", text_page_pdf())
    write(p, "outline.pdf", text_page_pdf(outline=True, compress=True))
    write(p, "image.pdf", image_pdf(2, 2))
    write(p, "rotated.pdf", text_page_pdf(media="0 0 300 100").replace(b"/MediaBox", b"/Rotate 90 /MediaBox"))
    for name, data in broken_outlines().items():
        write(p, name, data)

    c = os.path.join(CORPUS, "css")
    write(c, "book.css", CSS)
    write(c, "shorthands.css",
          "p { margin: 1px 2em 3% auto; padding: 1 2; border: 2px dashed #f80;"
          " border-radius: 3px 4px; background: url('a b.png') repeat-x left top;"
          " list-style: square inside url(x.png); font: bold 12px serif }\n"
          "li { list-style-type: lower-roman; drop-caps-lines: 3 }\n")
    write(c, "broken.css", "p{margin:0;{x}color:red} /* open comment\n@media print { p { x } }")
    write(c, "selectors.css", "div p, #id, a:hover, p>span, *, p.a.b { color: rgb(1,2,3) !important }")

    e = os.path.join(CORPUS, "epub")
    write(e, "book.txt", parts(book_files()))
    write(e, "book.epub", epub(book_files()))
    write(e, "fragments.txt", parts(book_files(
        manifest_extra=[("frag", "Text/ch1.xhtml#part2", "application/xhtml+xml"),
                        ("up", "../../outside.xhtml", "application/xhtml+xml")],
        spine_extra=["frag", "up", "nothing"])))
    write(e, "no-ncx.txt", parts(book_files(drop=("OEBPS/toc.ncx",))))
    # References, line ends and tabs in labels and targets, which the fast
    # parser must normalise as expat does.
    write(e, "references.txt", parts(book_files(ncx_points=[
        ("One &amp; &#x4E8C;\r\n\ttwo&#13;", "Text/ch1.xhtml#a&#x20;b\r\nc\td", [
            ("&lt;Part&gt;\rthree", "Text/ch%31.xhtml#&apos;q&quot;", [])]),
        ("第二章", "Text/ch2.xhtml", [])])))

    t = os.path.join(CORPUS, "txt")
    novel = ("前言\r\n  这是一本小书。\r\n第一章 出门\r\n　　他走了，没有回头。\r\n"
             "第二章 归来\r\n　　三年以后，他回来了。Reader 2024.\r\n")
    write(t, "gbk.txt", novel.encode("gbk"))
    write(t, "big5.txt", novel.replace("这是一本小书", "這是一本小書").encode("big5", "replace"))
    write(t, "utf8.txt", novel.replace("\r\n", "\n"))
    write(t, "utf8-bom.txt", b"\xef\xbb\xbf" + novel.encode("utf-8"))
    write(t, "utf16le.txt", b"\xff\xfe" + novel.replace("\r\n", "\r").encode("utf-16-le"))
    write(t, "utf16be.txt", b"\xfe\xff" + novel.encode("utf-16-be"))
    write(t, "untitled.txt", "no titles at all\n\njust lines of text 1234567890\n")
    # Repeated past the part size: long chapters are cut into parts.
    write(t, "repeat.txt", b"@@ repeat 2000\n" + "第一章 长\n一二三四五六七八九十，".encode("gbk"))
    write(t, "repeat-run.txt", b"@@ repeat 9000\n" + "中文上𠀋".encode("utf-8"))
    # Not text: no chapters at all (the finder once cut it into parts).
    write(t, "not-text.txt", png(4, 4, [7] * 16) + "第一章 假的\n".encode("gbk"))

    el = os.path.join(CORPUS, "epub_layout")
    write(el, "book.txt", parts(book_files()))
    write(el, "special.txt", parts(book_files(
        manifest_extra=[("sp", "Text/special.xhtml", "application/xhtml+xml"),
                        ("png", "Images/a.png", "image/png")],
        spine_extra=["sp"]) + [("OEBPS/Text/special.xhtml", SPECIAL), ("OEBPS/Images/a.png", PNG_SMALL)]))
    # Lists nested deeper than the page is wide: the items once vanished
    # from the pages.
    deep = "".join("<ul><li>%d" % i for i in range(24)) + "</li></ul>" * 24
    write(el, "deep-list.txt", parts(book_files(
        manifest_extra=[("dl", "Text/deep.xhtml", "application/xhtml+xml")],
        spine_extra=["dl"]) + [("OEBPS/Text/deep.xhtml", xhtml("Deep", deep))]))

    make_values_corpus()


# --- stored values -------------------------------------------------------------


def archive(payload):
    """A keyed archive around an encoded value (see platform/core/keyed_archiver.h)."""
    return b"QVKA" + struct.pack("<HII", 1, len(payload), zlib.crc32(payload)) + payload


def arc_text(text):
    data = text.encode("utf-8")
    return struct.pack("<I", len(data)) + data


def arc(value):
    """One value in the archive's tagged form; ("object", name, fields) for an object."""
    if value is None:
        return b"\x00"
    if value is False:
        return b"\x01"
    if value is True:
        return b"\x02"
    if isinstance(value, int):
        return b"\x03" + struct.pack("<q", value)
    if isinstance(value, float):
        return b"\x04" + struct.pack("<d", value)
    if isinstance(value, str):
        return b"\x05" + arc_text(value)
    if isinstance(value, bytes):
        return b"\x06" + struct.pack("<I", len(value)) + value
    if isinstance(value, list):
        return b"\x08" + struct.pack("<I", len(value)) + b"".join(arc(v) for v in value)
    if isinstance(value, dict):
        return b"\x09" + struct.pack("<I", len(value)) + b"".join(
            arc_text(k) + arc(v) for k, v in value.items())
    if isinstance(value, tuple) and value[0] == "date":
        return b"\x07" + struct.pack("<d", value[1])
    if isinstance(value, tuple) and value[0] == "object":
        _, name, fields = value
        return b"\x0a" + arc_text(name) + struct.pack("<I", len(fields)) + b"".join(
            arc_text(k) + arc(v) for k, v in fields)
    raise ValueError(value)


def make_values_corpus():
    import datetime
    import json
    import plistlib

    v = os.path.join(CORPUS, "values")
    kinds = {"name": "书签 & notes", "count": -42, "big": 9007199254740993, "ratio": 0.25,
             "on": True, "off": False, "when": datetime.datetime(2024, 1, 2, 3, 4, 5),
             "bytes": b"\x00\x01\x02\xff", "list": ["a", {}, []], "nested": {"deep": [1.5, "x"]}}
    write(v, "kinds.xml.plist", plistlib.dumps(kinds, fmt=plistlib.FMT_XML, sort_keys=False))
    write(v, "kinds.bplist", plistlib.dumps(kinds, fmt=plistlib.FMT_BINARY, sort_keys=False))
    # What the store keeps in Documents/IAP.plist: receipts by book id.
    write(v, "receipts.bplist", plistlib.dumps({"1001": "UkNQVC0xMDAx", "2002": "UkNQVC0yMDAy"},
                                               fmt=plistlib.FMT_BINARY))
    write(v, "preferences.xml.plist", plistlib.dumps(
        {"isAutoSyncOn": True, "ReaderFontScaleIndex": 3, "token": "t0k3n",
         "bsLastGetCloudBookDateKey": "", "中文键": "值"}, fmt=plistlib.FMT_XML))
    # Keys holding NUL: the library cuts an ASCII one short and stops the
    # process on a UTF-16 one.
    write(v, "nul-key-ascii.bplist", plistlib.dumps({"a\x00b": 1, "a\x00c": 2},
                                                    fmt=plistlib.FMT_BINARY))
    write(v, "nul-key-utf16.bplist", plistlib.dumps({"\u4e2d\x00": 1}, fmt=plistlib.FMT_BINARY))
    write(v, "nul-string.bplist", plistlib.dumps({"k": "x\x00\u4e2d"}, fmt=plistlib.FMT_BINARY))

    write(v, "reply.json", json.dumps(
        {"status": {"code": 0, "message": "成功"},
         "data": {"bookReviews": [{"id": 7, "title": "t", "score": 4.5, "tags": ["a", "b"]}],
                  "hasNext": 0, "total": 12345678901234567890, "empty": None}},
        ensure_ascii=False))
    write(v, "escapes.json", r'["\u4e2d\ud83d\ude00", "\"\\\/\b\f\n\r\t", 1e308, -0.0, 1E-7, 0]')
    write(v, "deep.json", "[" * 60 + "]" * 60)

    write(v, "kinds.archive", archive(arc(
        {"nil": None, "no": False, "yes": True, "int": -7, "real": 0.5, "text": "中文",
         "data": b"\x00\xff", "date": ("date", 1704164645.5), "list": [1, "two", [3.0]],
         "map": {"k": {"inner": None}}})))
    write(v, "object.archive", archive(arc(
        [("object", "QVFuzzRecord", [("name", "first"), ("count", 3), ("small", 2),
                                     ("ratio", 0.5), ("on", True),
                                     ("child", ("object", "QVFuzzRecord", [("name", "second")]))]),
         ("object", "NoSuchClass", [("x", 1)])])))
    write(v, "duplicate-keys.archive", archive(
        b"\x09" + struct.pack("<I", 2) + arc_text("k") + arc(1) + arc_text("k") + arc(2)))


def zip64_archive():
    """One stored entry with its sizes and offset in a ZIP64 extra field, and
    ZIP64 end records."""
    name = b"z.txt"
    data = b"zip64 entry"
    extra = struct.pack("<HHQQQ", 1, 24, len(data), len(data), 0)
    out = struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 0, 0, 0x21, zlib.crc32(data),
                      0xFFFFFFFF, 0xFFFFFFFF, len(name), len(extra)) + name + extra + data
    directory = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, 45, 0, 0, 0, 0x21,
                            zlib.crc32(data), 0xFFFFFFFF, 0xFFFFFFFF, len(name), len(extra),
                            0, 0, 0, 0, 0xFFFFFFFF) + name + extra
    start = len(out)
    out += directory
    record = len(out)
    out += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, 1, 1, len(directory), start)
    out += struct.pack("<IIQI", 0x07064B50, 0, record, 1)
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    return out


def noise(size, seed=1):
    """Deterministic bytes that deflate cannot shrink much."""
    out = bytearray(size)
    for i in range(size):
        seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
        out[i] = (seed >> 16) & 0xFF
    return bytes(out)


def gzip_with_header(data, name=b"", comment=b"", extra=b"", hcrc=False):
    flags = (0x04 if extra else 0) | (0x08 if name else 0) | (0x10 if comment else 0) | (
        0x02 if hcrc else 0)
    out = b"\x1f\x8b\x08" + bytes([flags]) + b"\x00\x00\x00\x00\x00\x03"
    if extra:
        out += struct.pack("<H", len(extra)) + extra
    if name:
        out += name + b"\x00"
    if comment:
        out += comment + b"\x00"
    if hcrc:
        out += b"\x00\x00"
    return out + raw_deflate(data) + struct.pack("<II", zlib.crc32(data), len(data))


# --- hostile books -------------------------------------------------------------


def make_hostile():
    h = HOSTILE
    good = epub(book_files())
    # Cut inside the entries (no directory at all) and inside the directory.
    write(h, "truncated-entries.epub", good[: len(good) // 2])
    directory = good.rfind(b"PK\x01\x02")
    write(h, "truncated-directory.epub", good[: directory + 30])

    # Entry names that would leave the folder an archive is unpacked into.
    write(h, "traversal.zip", raw_zip([
        {"name": "../evil.txt", "payload": b"evil", "method": 0, "usize": 4},
        {"name": "/abs.txt", "payload": b"abs", "method": 0, "usize": 3},
        {"name": "a/../../up.txt", "payload": b"up", "method": 0, "usize": 2},
        {"name": "..\\win.txt", "payload": b"win", "method": 0, "usize": 3},
        {"name": b"nul\x00.txt", "payload": b"nul", "method": 0, "usize": 3},
        {"name": "ok.txt", "payload": b"ok", "method": 0, "usize": 2}]))

    # Deflate bombs small enough to keep: 16 MiB of zeros in about 16 KiB,
    # once declared honestly and once declared as 100 bytes.
    zeros = raw_deflate(b"\x00" * (16 << 20))
    write(h, "bomb.zip", raw_zip([
        {"name": "honest.bin", "payload": zeros, "method": 8, "usize": 16 << 20},
        {"name": "liar.bin", "payload": zeros, "method": 8, "usize": 100},
        {"name": "huge.bin", "payload": zeros[:64], "method": 8, "usize": 0x7FFFFFF0}]))
    write(h, "bomb.gz", gzip.compress(b"\x00" * (16 << 20), compresslevel=9, mtime=0))

    # Books whose references try to leave the book, or name nothing.
    write(h, "escape-rootfile.epub", epub(book_files(
        container=CONTAINER.format(opf="../../etc/passwd"))))
    write(h, "absolute-rootfile.epub", epub(book_files(
        container=CONTAINER.format(opf="/etc/passwd"))))
    write(h, "escape-manifest.epub", epub(book_files(
        manifest_extra=[("up", "../../../etc/passwd", "application/xhtml+xml"),
                        ("abs", "/etc/passwd", "application/xhtml+xml"),
                        ("other", "../other.epub:x.xhtml", "application/xhtml+xml"),
                        ("upcss", "../../x.css", "text/css")],
        spine_extra=["up", "abs", "other"],
        ncx_points=[("Up", "../../../etc/passwd", []), ("In", "Text/ch2.xhtml#top", [])])))
    write(h, "fragment-href.epub", epub(book_files(
        manifest_extra=[("frag", "Text/ch1.xhtml#part2", "application/xhtml+xml"),
                        ("pct", "Text/ch%31.xhtml", "application/xhtml+xml")],
        spine_extra=["frag", "pct"])))
    write(h, "missing-spine.epub", epub(book_files(
        drop=("OEBPS/Text/ch1.xhtml", "OEBPS/Text/ch2.xhtml", "OEBPS/toc.ncx"))))
    write(h, "no-container.epub", epub(book_files(drop=("META-INF/container.xml",))))

    # Bytes that break at the edges of the readers' buffers: a three-byte
    # character across the 256-byte prefix the XML reader looks at, invalid
    # bytes right after it, and a two-byte GBK character cut by the end.
    head = '<?xml version="1.0" encoding="UTF-8"?>\n<p>'
    pad = "x" * (255 - len(head.encode()))
    edge = (head + pad).encode() + "中".encode() + b"\xff\xfe\xc3" + b"</p>"
    write(h, "utf8-edge.xml", edge)
    write(h, "gbk-cut.xml", b'<?xml version="1.0" encoding="gbk"?><p>\xd6\xd0\xce')
    # Invalid bytes across the 2 KiB input pieces and a character split across
    # the 32 KiB output pieces of inflate, stored and deflated.
    text = bytearray(b"a" * 40000)
    text[2047:2049] = b"\xff\xfe"
    text[32767:32770] = "中".encode()
    write(h, "edges.zip", zip_bytes([("stored.txt", bytes(text[:4096]), 0),
                                     ("deflated.txt", bytes(text), 8)]))
    # A gzip member whose deflate data stops 2 KiB in.
    whole = gzip.compress(noise(8192), mtime=0)
    write(h, "truncated.gz", whole[:2048])
    write(h, "bad-bytes.css", b".a { width: 1e999px; text-indent: -1e308em; line-height: nan }\n"
                              b"p { color: #\xff\xfe; font-family: \"\xe4\xb8\" }\x00 h1 { margin: 1em }")

    # PDFs: cut in half, a page size in the billions, an image that declares
    # 100,000 x 100,000 pixels but holds 12 bytes, and a broken xref.
    good_pdf = text_page_pdf(compress=True, outline=True)
    write(h, "truncated.pdf", good_pdf[: len(good_pdf) // 2])
    write(h, "huge-page.pdf", text_page_pdf(media="0 0 3000000000 3000000000"))
    write(h, "huge-image.pdf", image_pdf(100000, 100000))
    write(h, "bad-xref.pdf", good_pdf.replace(b"startxref\n", b"startxref\n9999"))
    write(h, "not-a.pdf", b"%PDF-1.4\n" + b"\x00" * 64)

    # Files named .txt that are something else: not text, never read as GBK.
    write(h, "png-header.txt", png(4, 4, [7] * 16) + "第一章 假的\n".encode("gbk"))
    write(h, "zip-header.txt", zip_bytes([("a.txt", "第一章\n".encode("gbk"), 0)]))
    write(h, "pdf-header.txt", text_page_pdf())
    # UTF-16 with a byte left over at the end, after a title and a line.
    write(h, "odd-utf16.txt", b"\xff\xfe" + "第一章 单\r\n一行字\r\n".encode("utf-16-le") + b"\x41")

    # Pictures that declare sizes no page can hold: attributes of 100,000
    # pixels on a small picture, and a PNG whose header claims 100,000 x
    # 100,000 pixels but holds no image data.
    huge = xhtml("Huge", '<p>前</p><p><img src="../Images/a.png" width="100000" height="100000"/></p>'
                         '<div class="qv-bodyPic"><img src="../Images/huge.png"/></div>'
                         '<p><img src="../Images/huge.png" width="99999999" height="1"/>后</p>'
                         '<div class="qv-gallery"><div><img src="../Images/huge.png"/></div></div>'
                         '<p><img class="qv-fullScreen" src="../Images/huge.png"/></p>')
    write(h, "huge-picture.epub", epub(book_files(
        manifest_extra=[("huge", "Text/huge.xhtml", "application/xhtml+xml"),
                        ("a", "Images/a.png", "image/png"), ("h", "Images/huge.png", "image/png")],
        spine_extra=["huge"]) + [("OEBPS/Text/huge.xhtml", huge), ("OEBPS/Images/a.png", PNG_SMALL),
                                 ("OEBPS/Images/huge.png", png(100000, 100000))]))

    # Style that no page can honour: columns 5 pixels wide, letters of 5,000
    # pixels, a float of 2,000 pixels, and all three at once.
    css = ("p.narrow { width: 5px }\n"
           ".giant { font-size: 5000px }\n"
           ".wide { float: left; width: 2000px; height: 2000px; border: 1px solid red }\n"
           "div.all { width: 5px; font-size: 5000px; text-indent: 3000px; margin: 0 -4000px }\n"
           "li { margin-left: 3000px } td { padding: 900px }\n")
    body = ('<p class="narrow">窄窄的一段文字 narrow words that cannot fit anywhere</p>'
            '<p class="giant">大字 Giant</p>'
            '<p><span class="wide">浮</span>Text beside a float wider than the page.</p>'
            '<div class="all">全部 all of it<img src="../Images/a.png"/></div>'
            '<ul><li>deep</li></ul><table><tr><td>格</td><td>子</td></tr></table>'
            '<p><span class="qv-dropCaps giant">首</span>drop cap of 5000 pixels</p>')
    write(h, "pathological-css.epub", epub(book_files(
        manifest_extra=[("p", "Text/p.xhtml", "application/xhtml+xml"),
                        ("a", "Images/a.png", "image/png"), ("pc", "Styles/p.css", "text/css")],
        spine_extra=["p"]) + [("OEBPS/Text/p.xhtml", xhtml("P", body, css)),
                              ("OEBPS/Images/a.png", PNG_SMALL)]))


if __name__ == "__main__":
    make_corpora()
    make_hostile()
