#!/usr/bin/env bash
# Times preparing a 3000 x 3000 JPEG for embedding (decode, scale to 500 x 500 nearest-neighbour,
# encode at quality 70) against ImageMagick's `convert -sample 500x500 -quality 70` on the same
# file, both as whole processes, in one run, and prints both medians and the ratio (target: at
# most 0.25). Usage: bench/image_prep.sh [BUILD_FOLDER] (default: build); RUNS=n sets the count.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
program=$build/bin/bench_image_prep
runs=${RUNS:-9}
[ -x "$program" ] || { echo "missing $program: build the target bench_image_prep first" >&2; exit 1; }

# ImageMagick's own binary, in case `convert` on the PATH is a wrapper around it.
imagemagick=$(command -v convert-im6.q16 || command -v convert) ||
    { echo "ImageMagick is missing (Debian package imagemagick)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A photo-like picture: smooth areas from a small plasma, fine grain from noise.
"$imagemagick" -seed 7 -size 600x600 plasma:fractal -resize 3000x3000 -attenuate 0.3 +noise Gaussian \
    -quality 85 "$work/picture.jpg"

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
    timed "$work/ours" "$program" "$work/picture.jpg" "$work" 1
    timed "$work/theirs" "$imagemagick" "$work/picture.jpg" -sample 500x500 -quality 70 "$work/imagemagick.jpg"
done

column() { cut -d' ' -f"$1" < "$2" | median; }
ours=$(column 1 "$work/ours") && ours_cpu=$(column 2 "$work/ours")
theirs=$(column 1 "$work/theirs") && theirs_cpu=$(column 2 "$work/theirs")
inside=$("$program" "$work/picture.jpg" "$work" "$runs" | median)
echo "3000 x 3000 JPEG -> 500 x 500 at quality 70, median of $runs whole-process runs (wall / CPU):"
echo "  sleevit:                     $ours ms / $ours_cpu ms   (ScalePicture in process: $inside ms)"
echo "  ImageMagick convert -sample: $theirs ms / $theirs_cpu ms"
awk -v a="$ours" -v b="$theirs" -v c="$ours_cpu" -v d="$theirs_cpu" \
    'BEGIN { printf "  ratio: %.3f wall, %.3f CPU (target: at most 0.25)\n", a / b, c / d }'
