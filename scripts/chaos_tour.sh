#!/usr/bin/env bash
# The headless tour against a bookstore in chaos, once per seed: every number
# and text of every reply swapped for a hostile value (the bookstore's
# "chaos" fault; the login is left alone, so the tour also reaches the
# screens of a reader who is logged in). A run passes when the tour ends by
# itself within its time (no sanitizer report, crash or hang), every picture
# of scripts/tour_pictures.txt was written and shows something (but those
# the list names as out of reach under chaos, which are checked when they
# are there), and the settings it left are under 1 MB, read
# back as the next launch reads them and still hold the account it logged
# in with.
#   scripts/chaos_tour.sh BUILD_DIR SEED...
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
shift
[ $# -gt 0 ] || { echo "usage: scripts/chaos_tour.sh BUILD_DIR SEED..." >&2; exit 2; }

status=0
for seed in "$@"; do
  work=out/chaos-tour/$seed
  rm -rf "$work"
  mkdir -p "$work/store"
  ASAN_OPTIONS="detect_leaks=0 ${ASAN_OPTIONS:-}" "$build/tools/bookstore/qvbookstore" --data "$work/store" \
    --port-file "$work/store/port" --fault "*=chaos:$seed" --fault "login=delay:0" >"$work/store.log" 2>&1 &
  store_pid=$!
  for _ in $(seq 1 900); do
    [ -s "$work/store/port" ] && break
    kill -0 "$store_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$work/store/port" ]; then
    echo "chaos $seed: the bookstore did not start" >&2
    kill "$store_pid" 2>/dev/null || true
    exit 1
  fi
  server="http://127.0.0.1:$(cat "$work/store/port")"
  started=$(date +%s)
  set +e
  QV_TOUR_HOME="$PWD/$work/home" ASAN_OPTIONS="detect_leaks=0 ${ASAN_OPTIONS:-}" \
    timeout 1200 "$build/quorvina/quorvina" --snapshot "$work/pictures" --server "$server" \
    >"$work/tour.log" 2>&1
  code=$?
  set -e
  kill "$store_pid" 2>/dev/null || true
  wait "$store_pid" 2>/dev/null || true
  if [ "$code" != 0 ]; then
    echo "chaos $seed: the tour ended with $code (124: it hung); its last lines:" >&2
    tail -n 40 "$work/tour.log" >&2
    status=1
    continue
  fi
  if ! /usr/bin/python3 - "$work" <<'PY'
import glob, os, plistlib, sys
sys.path.insert(0, "scripts")
from check_snapshots import distinct_bytes
work = sys.argv[1]
failures = []
with open(os.path.join(work, "pictures", "index.txt")) as f:
    names = [line.strip() for line in f if line.strip()]
if not names:
    failures.append("no pictures")
# The tour's list: a picture it names is required unless a "chaos:" note
# says why a bookstore in chaos may keep the tour from it.
required = []
with open("scripts/tour_pictures.txt") as f:
    for line in f:
        if not line.strip() or line.startswith("#"):
            continue
        name, _, note = line.rstrip("\n").partition("\t")
        if not note.startswith("chaos:"):
            required.append(name)
for name in required:
    if name not in names:
        failures.append(name + ": not taken")
for name in names:
    try:
        if distinct_bytes(os.path.join(work, "pictures", name)) < 16:
            failures.append(name + ": blank")
    except (OSError, ValueError) as e:
        failures.append(f"{name}: {e}")
settings = glob.glob(os.path.join(work, "home", "home", "Library", "Preferences", "*.plist"))
if len(settings) != 1:
    failures.append(f"settings files: {settings}")
else:
    size = os.path.getsize(settings[0])
    if size >= 1 << 20:
        failures.append(f"the settings file is {size} bytes")
    try:
        with open(settings[0], "rb") as f:
            values = plistlib.load(f)
        # The tour ends logged out; the account it logged in with stays
        # named, as a file set aside at the next launch would lose it.
        if not values.get("userName") or not values.get("token"):
            failures.append("the settings no longer hold the account")
    except Exception as e:  # the next launch would set the file aside
        failures.append(f"the settings file does not read back: {e}")
for failure in failures:
    print(f"{work}: {failure}", file=sys.stderr)
print(f"{work}: {len(names)} pictures, {len(required)} required", file=sys.stderr)
sys.exit(1 if failures else 0)
PY
  then
    status=1
  fi
  echo "chaos $seed: $(( $(date +%s) - started )) s"
done
exit $status
