# What fuzz/run.sh and fuzz/deep.sh share: the build, the targets, where each target's seeds come
# from, the limits each input runs under, and how a run's end is told. Sourced, not run.
# Environment: SLEEVIT_FUZZ_BUILD, the build folder (default build-fuzz in the repository); the
# corpora, logs and any crashing inputs go to its fuzz-work folder, outside git.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SLEEVIT_FUZZ_BUILD:-$root/build-fuzz}
work=$build/fuzz-work

build_targets() {
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSLEEVIT_FUZZ=ON \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    -DSLEEVIT_BUILD_APP=OFF -DSLEEVIT_BUILD_TESTS=OFF -DSLEEVIT_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target fuzz_all
}

# The targets named, or all of them.
targets_of() {
  if [ $# -gt 0 ]; then echo "$@"; else tr ';' ' ' <"$build/fuzz/targets.txt"; fi
}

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

# The longest input a target is given; longer seeds are cut to it. Tags, pictures and settings
# files of a few kilobytes hold every structure their parsers know, and many short inputs teach
# the fuzzer more than a few long ones: the shared corpus's files run to a megabyte, and the
# recorded online answers too.
max_len_of() {
  case $1 in
    musicbrainz_answer | deezer_answer | itunes_answer) echo 8192 ;;
    *) echo 65536 ;;
  esac
}

# The options of every run: the input length, and the limits whose breach is a finding (a hostile
# size that makes one input take more memory or time than these).
options_of() {
  echo "-max_len=$(max_len_of "$1") -rss_limit_mb=512 -malloc_limit_mb=256 -timeout=20 -print_final_stats=1"
}

# The seed folders of a target that exist, one per line.
seed_folders_of() {
  local dir
  while read -r dir; do [ -d "$dir" ] && echo "$dir"; done < <(seeds_of "$1")
  return 0
}

# The inputs a run left for a finding (crashes, leaks, time-outs, memory), those newer than the
# file STAMP when it is given.
findings_in() { # findings_in ARTIFACT_FOLDER [STAMP]
  find "$1" -maxdepth 1 -type f ${2:+-newer "$2"} \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) 2>/dev/null
}
