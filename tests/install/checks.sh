# Shared by the install tests (sourced): a temporary folder removed at exit, and checks that are
# counted so that one run reports every failure, not only the first.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# finish WHAT: ends the test, failed when any check failed.
finish() {
  if [ $failures -gt 0 ]; then
    echo "$failures checks of $1 failed" >&2
    exit 1
  fi
}
