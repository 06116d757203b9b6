#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for the given number of seconds (default 60), as many at once as there are processors.
#   fuzz/run.sh [seconds] [target...]
# Environment: SLEEVIT_FUZZ_BUILD (see common.sh), SLEEVIT_FUZZ_JOBS, the targets run at once.
# Exits 1 when a target found something; its log and the input are named at the end.
set -euo pipefail
seconds=${1:-60}
shift || true
source "$(dirname "$0")/common.sh"
build_targets
read -r -a targets <<<"$(targets_of "$@")"

# The files some targets make of each input are best kept in memory.
if [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

# One target's run: its log ends with a line saying whether it found something.
run_target() {
  local target=$1 corpus=$work/corpus/$1 artifacts=$work/artifacts/$1 log=$work/logs/$1.log
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  local dirs options
  mapfile -t dirs < <(seed_folders_of "$target")
  read -r -a options <<<"$(options_of "$target")"
  if "$build/bin/fuzz_$target" "$corpus" "${dirs[@]}" "${options[@]}" -max_total_time="$seconds" \
    -artifact_prefix="$artifacts/" >"$log" 2>&1; then
    local runs took
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
    echo "fuzz_$target: no finding in ${runs:-?} runs, ${took:-?} s (corpus $(ls "$corpus" | wc -l) inputs)"
  else
    echo "fuzz_$target: FINDING, see $log"
    tail -n 30 "$log"
    return 1
  fi
}

# Each fuzzer is one thread, so as many run side by side as there are processors.
parallel=${SLEEVIT_FUZZ_JOBS:-$(nproc)}
failed=()
pids=()
names=()
collect_one() {
  if ! wait "${pids[0]}"; then failed+=("${names[0]}"); fi
  pids=("${pids[@]:1}")
  names=("${names[@]:1}")
}
for target in "${targets[@]}"; do
  [ ${#pids[@]} -ge "$parallel" ] && collect_one
  run_target "$target" &
  pids+=($!)
  names+=("$target")
done
while [ ${#pids[@]} -gt 0 ]; do collect_one; done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Findings in: ${failed[*]} (inputs in $work/artifacts)"
  exit 1
fi
