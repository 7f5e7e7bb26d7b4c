# Sourced by the acceptance scripts that count their checks (not run by
# itself: ctest runs only *_test.sh).
#
#   check DESCRIPTION COMMAND...   counts a pass, or prints the failure
#   report                         prints the tally; fails when a check failed
passed=0
failed=0

check() {
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what" >&2
  fi
}

report() {
  echo "$passed passed, $failed failed"
  [[ $failed -eq 0 ]]
}
