#!/usr/bin/env bash
# Times making a 3000 x 3000 progressive JPEG player-safe (a baseline JPEG of at most 1000 pixels a
# side, quality 85) against ImageMagick's `convert -resize 1000x1000 -interlace none -quality 85` on
# the same file, both as whole processes, in one run; prints both medians, the ratio (target: at
# most 0.5) and both output sizes (target: ours no larger). Usage: bench/player_safe.sh
# [BUILD_FOLDER] (default: build); RUNS=n sets the count.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
program=$build/bin/bench_player_safe
runs=${RUNS:-9}
[ -x "$program" ] || { echo "missing $program: build the target bench_player_safe first" >&2; exit 1; }

# ImageMagick's own binaries, in case `convert` on the PATH is a wrapper around them.
imagemagick=$(command -v convert-im6.q16 || command -v convert) ||
    { echo "ImageMagick is missing (Debian package imagemagick)" >&2; exit 1; }
identify=$(command -v identify-im6.q16 || command -v identify)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A photo-like picture: smooth areas from a small plasma, fine grain from noise; progressive, as
# cameras and picture editors save them.
"$imagemagick" -seed 7 -size 600x600 plasma:fractal -resize 3000x3000 -attenuate 0.3 +noise Gaussian \
    -interlace JPEG -quality 92 "$work/picture.jpg"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Appends "wall-ms cpu-ms" of one command (user + system time) to a file.
timed() {
    local log=$1
    shift
    local TIMEFORMAT='%R %U %S'
    { time "$@" > /dev/null; } 2>&1 | awk '{ printf "%.1f %.1f\n", $1 * 1000, ($2 + $3) * 1000 }' >> "$log"
}

: > "$work/ours" && : > "$work/theirs"
for _ in $(seq "$runs"); do
    timed "$work/ours" "$program" "$work/picture.jpg" 1000 500000 85 "$work/ours.jpg" 1
    timed "$work/theirs" "$imagemagick" "$work/picture.jpg" -resize 1000x1000 -interlace none -quality 85 \
        "$work/imagemagick.jpg"
done

column() { cut -d' ' -f"$1" < "$2" | median; }
ours=$(column 1 "$work/ours") && ours_cpu=$(column 2 "$work/ours")
theirs=$(column 1 "$work/theirs") && theirs_cpu=$(column 2 "$work/theirs")
inside=$("$program" "$work/picture.jpg" 1000 500000 85 "$work/ours.jpg" "$runs" | median)
bytes() { stat -c %s "$1"; }
describe() { "$identify" -format '%wx%h %[interlace] %[jpeg:sampling-factor] quality %Q' "$1"; }
echo "3000 x 3000 progressive JPEG ($(bytes "$work/picture.jpg") bytes) -> at most 1000 x 1000 baseline at quality 85,"
echo "median of $runs whole-process runs (wall / CPU):"
echo "  sleevit:                     $ours ms / $ours_cpu ms   (MakePlayerSafe in process: $inside ms)"
echo "  ImageMagick convert -resize: $theirs ms / $theirs_cpu ms"
awk -v a="$ours" -v b="$theirs" -v c="$ours_cpu" -v d="$theirs_cpu" \
    'BEGIN { printf "  ratio: %.3f wall, %.3f CPU (target: at most 0.5)\n", a / b, c / d }'
echo "output:"
echo "  sleevit:     $(bytes "$work/ours.jpg") bytes, $(describe "$work/ours.jpg")"
echo "  ImageMagick: $(bytes "$work/imagemagick.jpg") bytes, $(describe "$work/imagemagick.jpg")"
awk -v a="$(bytes "$work/ours.jpg")" -v b="$(bytes "$work/imagemagick.jpg")" \
    'BEGIN { printf "  bytes ratio: %.3f (target: at most 1)\n", a / b }'
