#!/usr/bin/env bash
# The exit statuses and messages the README promises for the command-line
# programs, one row each: 0 for success (help included), 1 for a failure of
# the work itself, 2 for a command line the program refuses (an unknown
# command or option, a bad value, a kind of book the command cannot serve).
# qvdata and quorvina are checked when the build made them (QVDATA,
# QUORVINA).
set -euo pipefail
export LC_ALL=C.UTF-8
source "$(dirname "$0")/checks.sh"
book="$QV_SOURCE_DIR/resources/books/lunyu.epub"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export QV_HOME="$tmp/home"
printf '第一章\n正文。\n' >"$tmp/a.txt"
printf 'not really a PDF\n' >"$tmp/a.pdf"
cp "$book" "$tmp/b.epub"

# row STATUS STREAM TEXT PROGRAM ARGS...: PROGRAM ARGS exits with STATUS and
# STREAM (out or err) holds TEXT ("" for no text to look for).
row() {
  local want=$1 stream=$2 text=$3
  shift 3
  set +e
  timeout 120 "$@" >"$tmp/out" 2>"$tmp/err" </dev/null
  local status=$?
  set -e
  if [[ $status != "$want" ]] || { [[ -n $text ]] && ! grep -qF -- "$text" "$tmp/$stream"; }; then
    echo "  $(basename "$1") ${*:2}: exit $status (want $want), $stream: $(head -c 400 "$tmp/$stream")" >&2
    return 1
  fi
}

# -- qvbook: "A command given a kind it cannot serve says so and exits 2."
check "epub of a TXT book" row 2 err "qvbook epub: $tmp/a.txt: needs an EPUB book" "$QVBOOK" epub "$tmp/a.txt"
check "epub of a PDF book" row 2 err "qvbook epub: $tmp/a.pdf: needs an EPUB book" "$QVBOOK" epub "$tmp/a.pdf"
check "txt of an EPUB book" row 2 err "qvbook txt: $tmp/b.epub: needs a TXT book" "$QVBOOK" txt "$tmp/b.epub"
check "txt of a PDF book" row 2 err "qvbook txt: $tmp/a.pdf: needs a TXT book" "$QVBOOK" txt "$tmp/a.pdf"
check "bench of a PDF book" row 2 err "needs an EPUB or TXT book" "$QVBOOK" bench "$tmp/a.pdf"
check "xhtml of a whole book" row 2 err "needs one XHTML content file" "$QVBOOK" xhtml "$tmp/b.epub"
# "A bad option value prints one line naming the option, the value and what
# it may be, and exits 2."
check "count --chapter abc" row 2 err "--chapter" "$QVBOOK" count "$book" --chapter abc
check "paginate --size 0x0" row 2 err "--size" "$QVBOOK" paginate "$book" --size 0x0
check "an unknown command" row 2 err "unknown command 'frobnicate'" "$QVBOOK" frobnicate
check "a command without its book" row 2 err "usage: qvbook epub" "$QVBOOK" epub
# Success, and a failure of the work.
check "help" row 0 out "usage: qvbook COMMAND" "$QVBOOK" help
check "epub of an EPUB book" row 0 out "" "$QVBOOK" epub "$tmp/b.epub"
check "txt of a TXT book" row 0 out "chapters: 1" "$QVBOOK" txt "$tmp/a.txt"
check "info of a missing book" row 1 err "" "$QVBOOK" info "$tmp/none.epub"
check "info of a broken PDF" row 1 err "cannot be opened" "$QVBOOK" info "$tmp/a.pdf"

# -- qvdata
if [[ -n ${QVDATA:-} ]]; then
  check "qvdata without a command" row 2 err "usage: qvdata" "$QVDATA"
  check "qvdata unknown command" row 2 err "unknown command 'tables'" "$QVDATA" tables
  check "qvdata upgrade takes no --db" row 2 err "takes no --db" "$QVDATA" --db "$tmp/x.db" upgrade
  check "qvdata of a missing database" row 1 err "no database at" "$QVDATA" --db "$tmp/none.db" books
  check "qvdata upgrade of a fresh home" row 0 out "" "$QVDATA" upgrade
  check "qvdata books after the upgrade" row 0 out "" "$QVDATA" books
fi

# -- quorvina: --help prints every option and exits 0.
if [[ -n ${QUORVINA:-} ]]; then
  for option in --size --scale --open --read --push --server --services --snapshot; do
    check "quorvina --help names $option" row 0 out "$option" "$QUORVINA" --help
  done
  check "quorvina unknown option" row 2 err "unknown option --bogus" "$QUORVINA" --bogus
  check "quorvina option without its value" row 2 err "--read needs a value" "$QUORVINA" --read
fi

report
