#!/usr/bin/env bash
# qvbook xhtml dumps the label tree of one content file: one label per
# element the XHTML holds (counted here straight from the archive), the text
# of headings as written, links with their targets; qvbook text does the same
# for a text in memory. Dumps are deterministic.
set -uo pipefail

source "$(dirname "$0")/checks.sh"

# Element counts of an entry's body, as "name count" lines sorted by name.
declared() {
  python3 - "$1" "$2" <<'PY'
import re, subprocess, sys
text = subprocess.run(["unzip", "-p", sys.argv[1], sys.argv[2]], check=True,
                      capture_output=True).stdout.decode("utf-8")
body = text[text.find("<body"):]
counts = {}
for m in re.finditer(r"<(body|h[1-6]|ul|ol|li|p|div|a|span|table|tr|th|td)[\s>/]", body):
    counts[m.group(1)] = counts.get(m.group(1), 0) + 1
for name in sorted(counts):
    print(name, counts[name])
PY
}

# The same counts from a dump: the first word of every element label line.
dumped() {
  grep ' key="' | awk '{print $1}' | sort | uniq -c | awk '{print $2, $1}'
}

book="$QV_SOURCE_DIR/resources/books/lunyu.epub"
entry=EPUB/text/ch003.xhtml
out=$("$QVBOOK" xhtml "$book:$entry")
check "lunyu chapter reads" test $? -eq 0
check "lunyu labels match the XHTML" test "$(dumped <<<"$out")" == "$(declared "$book" "$entry")"
check "heading text as written" grep -q '^    h1 \[0\.\.3\] .*' <<<"$out"
check "heading run" grep -q 'text \[0\.\.3\] "里仁第四"' <<<"$out"
check "paths print without the book's own path" bash -c '! grep -q "$0" <<<"$1"' "$book" "$out"
check "the dump is deterministic" test "$out" == "$("$QVBOOK" xhtml "$book:$entry")"
nav=$("$QVBOOK" xhtml "$book:EPUB/nav.xhtml")
check "nav links resolve against their own file" \
  grep -q 'link \[5\.\.8\] kind=4 target="EPUB/text/ch001.xhtml" fragment="学而第一"' <<<"$nav"

manual=/usr/share/doc/live-manual/epub/live-manual.en.epub
if [[ -f "$manual" ]]; then
  for entry in OEBPS/about-manual.xhtml OEBPS/the-basics.xhtml; do
    out=$("$QVBOOK" xhtml "$manual:$entry")
    check "$entry reads" test $? -eq 0
    check "$entry labels match the XHTML" test "$(dumped <<<"$out")" == "$(declared "$manual" "$entry")"
    links=$(grep -c '^link ' <<<"$out")
    check "$entry lists every link" test "$links" -eq "$(declared "$manual" "$entry" | awk '$1=="a"{print $2}')"
  done
else
  echo "live-manual-epub not installed: its checks are skipped" >&2
fi

check "a missing entry fails" bash -c '! "$0" xhtml "$1" 2>/dev/null' "$QVBOOK" "$book:EPUB/none.xhtml"

text=$("$QVBOOK" text "Hello 世界")
check "text makes one body" grep -q '^body \[0\.\.7\] key="body" font=' <<<"$text"
check "text makes one run" grep -qx '  text \[0\.\.7\] "Hello 世界"' <<<"$text"
check "text counts its elements" grep -qx 'elements: 8 (text 8, pictures 0, empty 0)' <<<"$text"
check "text lays out a page" grep -qx 'pages: 1' <<<"$text"

report
