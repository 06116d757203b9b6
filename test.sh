#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a normal build, then the same
# tests under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

# Line tables are all a failing test's stack trace needs; full debug information took a third
# of the compile time.
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
if [ "${1:-}" != "--quick" ]; then
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DSLEEVIT_SANITIZE=ON -DSLEEVIT_BUILD_BENCH=OFF
fi
if [ -x fuzz/run.sh ] && [ "${1:-}" != "--quick" ]; then
  fuzz/run.sh "${SLEEVIT_FUZZ_SECONDS:-20}"
fi
