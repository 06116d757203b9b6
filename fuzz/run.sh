#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for the given number of seconds (default 60), as many at once as there are processors.
#   fuzz/run.sh [seconds] [target...]
# Environment: SLEEVIT_FUZZ_BUILD, the build folder (default build-fuzz in the repository);
# the corpora, logs and any crashing inputs go to its fuzz-work folder, outside git.
# Exits 1 when a target found something; its log and the input are named at the end.
set -euo pipefail
seconds=${1:-60}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SLEEVIT_FUZZ_BUILD:-$root/build-fuzz}
work=$build/fuzz-work

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSLEEVIT_FUZZ=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  -DSLEEVIT_BUILD_APP=OFF -DSLEEVIT_BUILD_TESTS=OFF -DSLEEVIT_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_all
if [ $# -gt 0 ]; then targets=("$@"); else read -r -a targets <<<"$(tr ';' ' ' <"$build/fuzz/targets.txt")"; fi

# The files made of each input are written and saved (with fsync) per run: memory is far faster.
if [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

seeds_of() {
  local target=$1 shared=$root/../shared/corpus
  echo "$root/fuzz/seeds/$target"
  echo "$root/tests/fixtures/fuzz/$target"
  case $target in
    tag_container | embedder | id3v2_reader | frame_walker | id3v1_reader) [ -d "$shared" ] && echo "$shared" ;;&
    # The crafted irregular tags start every reader of tags off.
    tag_container | embedder | id3v2_reader) echo "$root/fuzz/seeds/frame_walker" ;;
    language) echo "$root/lang" ;;
    musicbrainz_answer) echo "$shared/online/musicbrainz"; echo "$shared/online/coverartarchive" ;;
    deezer_answer) echo "$shared/online/deezer" ;;
    itunes_answer) echo "$shared/online/itunes" ;;
  esac
  return 0
}

# The recorded online answers run to a megabyte; many short inputs teach the fuzzer more than a few
# long ones, so longer seeds are cut.
extra_args_of() {
  case $1 in
    musicbrainz_answer | deezer_answer | itunes_answer) echo "-max_len=8192" ;;
  esac
  return 0
}

# One target's run: its log ends with a line saying whether it found something.
run_target() {
  local target=$1 corpus=$work/corpus/$1 artifacts=$work/artifacts/$1 log=$work/logs/$1.log
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  local dirs=() dir extra
  while read -r dir; do [ -d "$dir" ] && dirs+=("$dir"); done < <(seeds_of "$target")
  # A hostile size is a finding when it makes one input take more than these.
  read -r -a extra <<<"$(extra_args_of "$target")"
  if "$build/bin/fuzz_$target" "$corpus" "${dirs[@]}" "${extra[@]}" -max_total_time="$seconds" -rss_limit_mb=512 \
    -malloc_limit_mb=256 -timeout=20 -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1; then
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
