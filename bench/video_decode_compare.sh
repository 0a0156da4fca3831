#!/usr/bin/env bash
# Decoding a clip through the video reader (video_decode_bench, decode only and decode + BGRA)
# against FFmpeg's own command (ffmpeg -threads N -i CLIP -f null -), in paired runs
# (reader, ffmpeg, reader, ffmpeg, ...) for 1 and 2 threads; prints each pair's ratio and the
# median with its range.
#
# Usage: bench/video_decode_compare.sh BUILD_DIR CLIP [PAIRS]
#   BUILD_DIR holds bin/video_decode_bench (a Release build); PAIRS defaults to 5.
set -euo pipefail

build=${1:?build folder with bin/video_decode_bench}
clip=${2:?a video clip}
pairs=${3:-5}
bench="$build/bin/video_decode_bench"
[[ -x "$bench" ]] || { echo "video_decode_compare.sh: $bench not found" >&2; exit 2; }
command -v ffmpeg >/dev/null || { echo "video_decode_compare.sh: ffmpeg not found" >&2; exit 2; }

# Seconds of one pass of a benchmark case (real time, one iteration).
reader_seconds() {
    "$bench" "$clip" --benchmark_filter="^$1/$2/real_time\$" --benchmark_min_time=0.001 \
        --benchmark_format=csv 2>/dev/null | awk -F, '$1 ~ /^"/ {print $3 / 1000}'
}

ffmpeg_seconds() {
    local start end
    start=$(date +%s.%N)
    ffmpeg -loglevel error -threads "$1" -i "$clip" -f null - </dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

median_range() {
    sort -g | awk '{v[NR] = $1} END {m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
        printf "median %.2f (range %.2f .. %.2f)\n", m, v[1], v[NR]}'
}

for threads in 1 2; do
    for case in DecodeOnly Bgra; do
        ratios=()
        for ((i = 0; i < pairs; ++i)); do
            a=$(reader_seconds "$case" "$threads")
            b=$(ffmpeg_seconds "$threads")
            ratios+=("$(echo "$a / $b" | bc -l)")
            printf '%s threads=%d pair %d: reader %.3f s, ffmpeg %.3f s\n' "$case" "$threads" "$i" "$a" "$b"
        done
        printf '%s threads=%d reader / ffmpeg: ' "$case" "$threads"
        printf '%s\n' "${ratios[@]}" | median_range
    done
done
