#!/usr/bin/env bash
# Library benchmark: `sleevit-cli library scan` over 10,000 MP3 files in 1,000 albums against a
# mutagen-based scan, and `sleevit-cli library fill` over 1,000 albums against stand-ins of the
# online services (fixed latency, MusicBrainz's pacing); writes its section of bench/results.md.
#
#   bench/library/run.sh                       # everything; the fill alone takes about 17 minutes
#   bench/library/run.sh --fill-artists 5      # the fill over 50 albums, for a quick look
#   bench/library/run.sh --help                # every option
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
"$repo/scripts/install-deps.sh"
if [ ! -f "$repo/build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$repo/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$repo/build" --target sleevit-cli -j 2
exec nice -n 19 /usr/bin/python3 "$here/library_bench.py" "$@"
