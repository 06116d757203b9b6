#!/usr/bin/env bash
# The long runs: builds the fuzz targets as run.sh does and runs each target in turn for a given
# number of executions (default 10 million) on all processors, each target growing the corpus it
# kept from earlier runs (run.sh's among them).
#   fuzz/deep.sh [executions] [target...]
# Environment: SLEEVIT_FUZZ_BUILD (see common.sh), SLEEVIT_FUZZ_JOBS, the processes per target
# (default: the processors). On a shared machine run it under `nice -n 19`.
# Prints per target the executions, the seconds and processor seconds they took, executions per
# processor second, the corpus size and the findings, and exits 1 when a target found something.
set -euo pipefail
executions=${1:-10000000}
shift || true
source "$(dirname "$0")/common.sh"
build_targets
read -r -a targets <<<"$(targets_of "$@")"
jobs=${SLEEVIT_FUZZ_JOBS:-$(nproc)}
if [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

# Sums a libFuzzer statistic over the logs of one run's processes.
sum_stat() { # sum_stat NAME LOG...
  local name=$1
  shift
  sed -n "s/^stat::$name: *//p" "$@" | awk '{ s += $1 } END { print s + 0 }'
}

found=()
for target in "${targets[@]}"; do
  corpus=$work/corpus/$target artifacts=$work/artifacts/$target logs=$work/logs/deep-$target
  mkdir -p "$corpus" "$artifacts" "$logs"
  rm -f "$logs"/fuzz-*.log
  mapfile -t dirs < <(seed_folders_of "$target")
  read -r -a options <<<"$(options_of "$target")"
  touch "$logs/started"
  start=$(date +%s)
  # Each process runs its share; they share the corpus folder and take up each other's finds.
  # A process that finds something stops; the others go on. The processor time they took tells
  # the speed on a machine others use too.
  TIMEFORMAT='%U %S'
  { time (cd "$logs" && "$build/bin/fuzz_$target" "$corpus" "${dirs[@]}" "${options[@]}" \
    -runs=$(((executions + jobs - 1) / jobs)) -jobs="$jobs" -workers="$jobs" \
    -artifact_prefix="$artifacts/" >"$logs/parent.log" 2>&1 || true); } 2>"$logs/cpu"
  took=$(($(date +%s) - start))
  cpu=$(awk '{ printf "%.0f", $1 + $2 }' "$logs/cpu")
  runs=$(sum_stat number_of_executed_units "$logs"/fuzz-*.log)
  rate=$(awk -v runs="$runs" '{ cpu = $1 + $2; printf "%.0f", (cpu > 0 ? runs / cpu : 0) }' "$logs/cpu")
  mapfile -t new < <(findings_in "$artifacts" "$logs/started")
  echo "fuzz_$target: $runs executions in $took s on $jobs processes, $cpu s of processor time" \
    "($rate per processor second), corpus $(ls "$corpus" | wc -l) inputs, ${#new[@]} findings"
  if [ ${#new[@]} -gt 0 ]; then
    found+=("$target")
    printf '  %s\n' "${new[@]}"
  fi
done
if [ ${#found[@]} -gt 0 ]; then
  echo "Findings in: ${found[*]} (inputs in $work/artifacts, logs in $work/logs)"
  exit 1
fi
