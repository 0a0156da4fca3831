#!/usr/bin/env bash
# Times pelundo-bgs against ImageMagick (convert FILES -evaluate-sequence median|mean),
# ffmpeg's tmedian filter (where ffmpeg is installed) and numpy on the same 25 frames of
# 1920x1080, as BMP, PNG and JPEG files. Whole commands are timed in pairs, A B A B ...,
# so both sides of a pair see the same machine load; the script prints the median of the
# pairs' ratios and their range. numpy's in-process time is compared with the engine's
# own benchmark (bgs_engine_bench) on frames of the same size and count.
#
# Usage: bench/compare.sh [BUILD_DIR] [PAIRS]
#   BUILD_DIR holds bin/pelundo-bgs and bin/bgs_engine_bench (a Release build is
#   what the figures are meant for); default: the first build*/ that has both.
#   PAIRS: paired runs per comparison (default 5).
# Needs: python3 with numpy and PIL, ImageMagick's convert, bc; ffmpeg optional.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
frames=25
pairs=${2:-5}
width=1920
height=1080

build=${1:-}
if [[ -z "$build" ]]; then
    for dir in "$root"/build*/; do
        if [[ -x "$dir/bin/pelundo-bgs" && -x "$dir/bin/bgs_engine_bench" ]]; then
            build=$dir
            break
        fi
    done
fi
bgs="$build/bin/pelundo-bgs"
bench="$build/bin/bgs_engine_bench"
for tool in "$bgs" "$bench"; do
    [[ -x "$tool" ]] || { echo "compare.sh: $tool not found (give the build folder)" >&2; exit 2; }
done
command -v convert >/dev/null || { echo "compare.sh: ImageMagick's convert not found" >&2; exit 2; }
py=""
for candidate in python3 /usr/bin/python3; do # Debian's python3-numpy lives with the system python
    if "$candidate" -c 'import numpy' 2>/dev/null; then py=$candidate; break; fi
done
[[ -n "$py" ]] || { echo "compare.sh: python3 with numpy not found" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/frames"

echo "machine: $(nproc) threads, $(uptime | sed 's/.*load average/load average/')"
echo "frames: $frames of ${width}x${height}, 24-bit BMP files (4 bytes per pixel once loaded)"

# A still scene (gradients and texture) crossed by a moving box, with sensor noise.
"$py" - "$work/frames" "$frames" "$width" "$height" <<'EOF'
import struct, sys
import numpy as np
folder, count, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rng = np.random.default_rng(7)
y, x = np.mgrid[0:h, 0:w]
scene = np.stack([(x * 255 // w), (y * 255 // h), ((x + y) * 255 // (w + h))], axis=-1).astype(np.int16)
scene += rng.integers(-20, 21, size=scene.shape, dtype=np.int16)
for i in range(count):
    frame = scene + rng.integers(-4, 5, size=scene.shape, dtype=np.int16)
    left = (i * (w - 300)) // max(count - 1, 1)
    frame[h // 3:h // 3 + 200, left:left + 300] = (200, 40, 40)
    pixels = np.clip(frame, 0, 255).astype(np.uint8)[::-1]  # BMP rows bottom up, BGR order kept as is
    row = w * 3
    pad = (4 - row % 4) % 4
    data = np.pad(pixels.reshape(h, row), ((0, 0), (0, pad))).tobytes()
    header = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(f'{folder}/frame{i + 1:03d}.bmp', 'wb') as f:
        f.write(header + info + data)
EOF
files=("$work"/frames/*.bmp)

# Pictures of the same frames in the two other formats the comparison covers.
mkdir "$work/png" "$work/jpg"
"$py" - "$work/frames" "$work" <<'EOF'
import glob, os, sys
from PIL import Image
for name in sorted(glob.glob(sys.argv[1] + '/*.bmp')):
    stem = os.path.splitext(os.path.basename(name))[0]
    image = Image.open(name)
    image.save(f'{sys.argv[2]}/png/{stem}.png')
    image.save(f'{sys.argv[2]}/jpg/{stem}.jpg', quality=92)
EOF

# Seconds one run of the command takes, its output thrown away.
seconds() {
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "compare.sh: failed: $*" >&2; exit 1; }
    t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc -l
}

# Runs "A" and "B" (two functions) alternately $pairs times; prints the median seconds of
# A and of B, then the median and the range of the pairs' ratios B / A.
paired() {
    local a=$1 b=$2 ta tb list=""
    for ((r = 0; r < pairs; r++)); do
        ta=$(seconds "$a")
        tb=$(seconds "$b")
        list+="$ta $tb "
    done
    "$py" - $list <<'EOF'
import statistics, sys
t = [float(v) for v in sys.argv[1:]]
a, b = t[0::2], t[1::2]
ratios = sorted(y / x for x, y in zip(a, b))
print(f'{statistics.median(a):.3f} {statistics.median(b):.3f} {statistics.median(ratios):.1f} '
      f'{ratios[0]:.1f} {ratios[-1]:.1f}')
EOF
}

report() { # name, then what paired printed
    local name=$1 a b med lo hi
    read -r a b med lo hi <<<"$2"
    printf '%-44s %8s s %8s s %7sx  (%s-%s)\n' "$name" "$a" "$b" "$med" "$lo" "$hi"
}

method=median
bgs_run() { "$bgs" -q --method "$method" -o "$work/pelundo.bmp" "${files[@]}"; }
im_run() {
    local op=$method
    [[ $op == average ]] && op=mean
    convert "${files[@]}" -evaluate-sequence "$op" "$work/im.bmp"
}
# tmedian over 2r+1 frames, read at the middle frame: the median of all 25.
ff_run() {
    ffmpeg -v error -y -framerate 25 -i "$dir/frame%03d.$ext" \
        -vf "tmedian=radius=$((frames / 2)),select=eq(n\\,$((frames / 2)))" -frames:v 1 "$work/ff.bmp"
}

echo "paired runs: $pairs pairs each, A B A B ...; ratio = peer / pelundo-bgs, median (range)"
printf '%-44s %10s %10s %8s\n' "" "pelundo" "peer" "ratio"
for ext in bmp png jpg; do
    case $ext in bmp) dir=$work/frames ;; png) dir=$work/png ;; jpg) dir=$work/jpg ;; esac
    files=("$dir"/*."$ext")
    for method in median average; do
        report "$ext, $method: ImageMagick convert" "$(paired bgs_run im_run)"
    done
    method=median
    if command -v ffmpeg >/dev/null; then
        report "$ext, median: ffmpeg tmedian" "$(paired bgs_run ff_run)"
    fi
done
files=("$work"/frames/*.bmp)
"$bgs" -q --method median -o "$work/pelundo_median.bmp" "${files[@]}"

echo "timing numpy in-process ..."
# numpy's per-channel median is the same definition as pelundo-bgs's (ImageMagick's
# takes whole pixels by intensity, so its result differs by design).
read -r np_median np_mean np_same < <("$py" - "$work/frames" "$work/pelundo_median.bmp" <<'EOF'
import glob, sys, time
import numpy as np
def load(name):  # uncompressed 24- or 32-bit BMP, bottom-up rows, as B, G, R, 255
    raw = np.fromfile(name, dtype=np.uint8)
    field = lambda at, size: int.from_bytes(raw[at:at + size].tobytes(), 'little')
    offset, w, h, bpp = field(10, 4), field(18, 4), field(22, 4), field(28, 2)
    row = (w * bpp // 8 + 3) // 4 * 4
    pixels = raw[offset:offset + row * h].reshape(h, row)[::-1, :w * bpp // 8].reshape(h, w, bpp // 8)
    return np.concatenate([pixels[:, :, :3], np.full((h, w, 1), 255, np.uint8)], axis=2)
stack = np.stack([load(f) for f in sorted(glob.glob(sys.argv[1] + '/*.bmp'))])
def best(f, runs):
    times = []
    for _ in range(runs):
        t = time.perf_counter(); f(); times.append(time.perf_counter() - t)
    return min(times)
same = np.array_equal(np.median(stack, axis=0).astype(np.uint8)[:, :, :3], load(sys.argv[2])[:, :, :3])
print(f'{best(lambda: np.median(stack, axis=0), 2):.3f} {best(lambda: np.mean(stack, axis=0), 2):.3f} '
      f'{"yes" if same else "NO"}')
EOF
)

echo "timing the engine in-process (bgs_engine_bench) ..."
"$bench" --benchmark_filter="^(Median|Average)/${width}x${height}/N:${frames}/" --benchmark_repetitions=3 \
    --benchmark_out="$work/engine.json" --benchmark_out_format=json >/dev/null 2>&1
engine() { # fastest seconds of one engine benchmark
    "$py" - "$work/engine.json" "$1" <<'EOF'
import json, sys
runs = [b for b in json.load(open(sys.argv[1]))['benchmarks']
        if b.get('run_type') == 'iteration' and b['name'].startswith(sys.argv[2] + '/')]
print(f"{min(b['real_time'] for b in runs) / 1000:.5f}")
EOF
}
case="${width}x${height}/N:${frames}"
eng_median_2=$(engine "Median/$case/threads:2")
eng_mean_2=$(engine "Average/$case/threads:2")
eng_median_1=$(engine "Median/$case/threads:1")
eng_mean_1=$(engine "Average/$case/threads:1")

ratio() { echo "scale=1; $1 / $2" | bc -l; }
echo
printf '%-40s %12s %12s\n' "seconds (best of 3, in-process)" "median" "average"
printf '%-40s %12s %12s\n' "numpy in-process" "$np_median" "$np_mean"
printf '%-40s %12s %12s\n' "engine in-process, 2 threads" "$eng_median_2" "$eng_mean_2"
printf '%-40s %12s %12s\n' "engine in-process, 1 thread" "$eng_median_1" "$eng_mean_1"
echo
printf '%-40s %11sx %11sx\n' "numpy / engine, 2 threads" "$(ratio "$np_median" "$eng_median_2")" "$(ratio "$np_mean" "$eng_mean_2")"
printf '%-40s %11sx %11sx\n' "numpy / engine, 1 thread" "$(ratio "$np_median" "$eng_median_1")" "$(ratio "$np_mean" "$eng_mean_1")"
echo "pelundo-bgs's median equals numpy's per-channel median: $np_same"
echo "machine afterwards: $(uptime | sed 's/.*load average/load average/')"
