#!/usr/bin/env bash
# Times pelundo-bgs's median over a burst of progressive JPEG files against the same burst saved
# baseline (same pixels, same quality), in pairs A B A B ... so both sides of a pair see the same
# machine load; prints the median of the pairs' ratios and their range, for the time and for the
# peak memory (GNU time's maximum resident size).
#
# Usage: bench/jpeg_progressive_compare.sh [BUILD_DIR] [PAIRS] [FRAMES] [WIDTH] [HEIGHT]
#   defaults: the first build*/ with bin/pelundo-bgs, 5 pairs, 10 frames of 3264 x 2448.
# Needs: /usr/bin/python3 with numpy and PIL (Debian's python3-numpy, python3-pil), GNU time.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-}
pairs=${2:-5}
frames=${3:-10}
width=${4:-3264}
height=${5:-2448}
if [[ -z "$build" ]]; then
    for dir in "$root"/build*/; do
        if [[ -x "$dir/bin/pelundo-bgs" ]]; then build=$dir; break; fi
    done
fi
tool="$build/bin/pelundo-bgs"
[[ -x "$tool" ]] || { echo "no pelundo-bgs under '$build'" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/base" "$work/prog"
/usr/bin/python3 - "$work" "$frames" "$width" "$height" <<'PY'
import sys, numpy as np
from PIL import Image
work, frames, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rng = np.random.default_rng(1)
scene = (rng.random((h // 8, w // 8, 3)) * 255).astype(np.uint8).repeat(8, 0).repeat(8, 1)
for i in range(frames):
    f = scene.copy()
    f[(i * 97) % (h - 200):(i * 97) % (h - 200) + 200, (i * 211) % (w - 300):(i * 211) % (w - 300) + 300] = 20
    noise = rng.integers(0, 12, f.shape, dtype=np.uint8)
    img = Image.fromarray(np.clip(f.astype(np.int16) + noise - 6, 0, 255).astype(np.uint8))
    img.save(f"{work}/base/{i:03d}.jpg", quality=90)
    img.save(f"{work}/prog/{i:03d}.jpg", quality=90, progressive=True)
PY

run() { # kind -> "seconds kilobytes"
    /usr/bin/time -f "%e %M" -o "$work/time" "$tool" -q -o "$work/out-$1.bmp" "$work/$1"/*.jpg
    cat "$work/time"
}
times=(); mems=()
for ((p = 0; p < pairs; ++p)); do
    read -r tb mb < <(run base)
    read -r tp mp < <(run prog)
    times+=("$(echo "scale=3; $tp / $tb" | bc)")
    mems+=("$(echo "scale=3; $mp / $mb" | bc)")
    echo "pair $p: baseline ${tb} s ${mb} KB, progressive ${tp} s ${mp} KB"
done
summary() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {printf "median %.2f, range %.2f-%.2f\n", a[int((NR+1)/2)], a[1], a[NR]}'; }
echo "progressive / baseline time:   $(summary "${times[@]}")"
echo "progressive / baseline memory: $(summary "${mems[@]}")"
