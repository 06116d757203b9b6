#!/usr/bin/env bash
# Batch benchmark: embeds one cover as front cover into 200 MP3 files with sleevit-cli, TagLib,
# mutagen, kid3-cli, eyeD3 and ffmpeg, next to the lower bounds of the file work, and writes the
# table to bench/results.md.
#
#   bench/batch/run.sh                         # full run: 200 files, 5 rounds, both cases, 1 GiB memory run
#   bench/batch/run.sh --files 10 --rounds 1   # quick look while developing
#   bench/batch/run.sh --help                  # every option
#
# Installs the missing Debian packages, then builds sleevit-cli in build/ (RelWithDebInfo when
# that folder is new). --no-build uses the binary as it is; --sleevit PATH uses another one.
# The workload goes to /tmp/sleevit-batch-bench (--workdir to change; needs about 3 GB).
# Run it on a quiet machine: the figures are wall-clock times.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

build=1
args=()
for arg in "$@"; do
  case $arg in
    --no-build) build=0 ;;
    --sleevit|--sleevit=*) build=0; args+=("$arg") ;;
    *) args+=("$arg") ;;
  esac
done
for arg in "${args[@]}"; do [ "$arg" = --help ] || [ "$arg" = -h ] && build=0; done

"$repo/scripts/install-deps.sh"
if [ "$build" = 1 ]; then
  if [ ! -f "$repo/build/CMakeCache.txt" ]; then
    cmake -S "$repo" -B "$repo/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$repo/build" --target sleevit-cli -j 2 ||
    echo "sleevit-cli did not build; its row is skipped." >&2
fi
exec /usr/bin/python3 "$here/batch_bench.py" "${args[@]}"
