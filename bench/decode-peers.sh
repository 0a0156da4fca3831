#!/usr/bin/env bash
# Times the whole pelundo-bgs command against decoding the same files alone with a peer
# decoder, in paired runs (peer, pelundo-bgs, peer, pelundo-bgs, ...), and prints the median
# of the pairs' ratios with their range:
#   PNG in, PNG out  against PIL decoding the PNGs in two processes;
#   JPEG in, BMP out against libjpeg-turbo's djpeg, two files at a time;
#   the same JPEGs stored turned and tagged EXIF orientation 6 (as a phone held upright saves
#   them), which pelundo-bgs decodes and turns upright, against djpeg decoding them without
#   turning anything (stricter than djpeg plus a turn), two at a time.
# The frames are 25 of 1920x1080 made from the real highway frames (scaled up six times,
# cropped), written into a temporary folder.
#
# Usage: bench/decode-peers.sh [BUILD_DIR] [PAIRS]
#   BUILD_DIR holds bin/pelundo-bgs (a Release build); default: the first build*/ with it.
#   PAIRS: paired runs per comparison, default 7.
# Needs: ../shared/data/highway beside the project, python3 with PIL, djpeg, bc.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
frames=25
data="$root/../shared/data/highway"

build=${1:-}
pairs=${2:-7}
if [[ -z "$build" ]]; then
    for dir in "$root"/build*/; do
        if [[ -x "$dir/bin/pelundo-bgs" ]]; then build=$dir; break; fi
    done
fi
bgs="$build/bin/pelundo-bgs"
[[ -x "$bgs" ]] || { echo "decode-peers.sh: $bgs not found (give the build folder)" >&2; exit 2; }
[[ -d "$data" ]] || { echo "decode-peers.sh: $data not found" >&2; exit 2; }
command -v djpeg >/dev/null || { echo "decode-peers.sh: djpeg not found (libjpeg-turbo-progs)" >&2; exit 2; }
py=""
for candidate in python3 /usr/bin/python3; do # Debian's python3-pil lives with the system python
    if "$candidate" -c 'import PIL' 2>/dev/null; then py=$candidate; break; fi
done
[[ -n "$py" ]] || { echo "decode-peers.sh: python3 with PIL not found" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/png" "$work/jpg" "$work/jpg6"
"$py" - "$data" "$work" "$frames" <<'PYEOF'
import sys
from PIL import Image
data, work, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
for i in range(1, count + 1):
    frame = Image.open(f'{data}/{i}.png').convert('RGB')
    big = frame.resize((frame.width * 6, frame.height * 6), Image.BICUBIC).crop((0, 180, 1920, 1260))
    big.save(f'{work}/png/{i:03d}.png')
    big.save(f'{work}/jpg/{i:03d}.jpg', quality=90)
    exif = Image.Exif()
    exif[0x0112] = 6  # shown turned a quarter clockwise
    big.transpose(Image.ROTATE_90).save(f'{work}/jpg6/{i:03d}.jpg', quality=90, exif=exif)
PYEOF
png=("$work"/png/*.png)
jpg=("$work"/jpg/*.jpg)
jpg6=("$work"/jpg6/*.jpg)
half=$((frames / 2))

# Seconds of wall-clock time the remaining command takes.
seconds() {
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc -l
}

pil_two() {
    local decode='import sys
from PIL import Image
for name in sys.argv[1:]:
    Image.open(name).load()'
    "$py" -c "$decode" "${png[@]:0:half}" &
    "$py" -c "$decode" "${png[@]:half}"
    wait
}
djpeg_two() {
    (for f in "${jpg[@]:0:half}"; do djpeg -bmp -outfile /dev/null "$f"; done) &
    for f in "${jpg[@]:half}"; do djpeg -bmp -outfile /dev/null "$f"; done
    wait
}
djpeg_turned_two() {
    (for f in "${jpg6[@]:0:half}"; do djpeg -bmp -outfile /dev/null "$f"; done) &
    for f in "${jpg6[@]:half}"; do djpeg -bmp -outfile /dev/null "$f"; done
    wait
}
bgs_png() { "$bgs" -q -o "$work/out.png" "${png[@]}"; }
bgs_jpg() { "$bgs" -q -o "$work/out.bmp" "${jpg[@]}"; }
bgs_jpg6() { "$bgs" -q -o "$work/out6.bmp" "${jpg6[@]}"; }

# paired NAME PEER OURS: runs PEER and OURS alternately and prints the ratios' median and range.
paired() {
    local name=$1 peer=$2 ours=$3 p o ratios=()
    "$peer"; "$ours" # warm the page cache
    for ((k = 0; k < pairs; k++)); do
        p=$(seconds "$peer")
        o=$(seconds "$ours")
        ratios+=("$(echo "$o / $p" | bc -l)")
        printf '  %-34s pair %d: peer %.3f s, pelundo-bgs %.3f s\n' "$name" $((k + 1)) "$p" "$o"
    done
    printf '%s\n' "${ratios[@]}" | sort -g | awk -v name="$name" '
        { r[NR] = $1 }
        END { m = NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
              printf "%-36s median %.2fx, range %.2f-%.2fx (%d pairs)\n", name, m, r[1], r[NR], NR }' >>"$work/summary"
}

echo "machine: $(nproc) threads, $(uptime | sed 's/.*load average/load average/')"
echo "frames: $frames of 1920x1080 (highway scaled up), PNG $(du -sh "$work/png" | cut -f1), JPEG $(du -sh "$work/jpg" | cut -f1)"
: >"$work/summary"
paired "PNG in, PNG out / PIL (2 processes)" pil_two bgs_png
paired "JPEG in, BMP out / djpeg (2 at a time)" djpeg_two bgs_jpg
paired "JPEG orientation 6 / djpeg (no turn)" djpeg_turned_two bgs_jpg6
echo
echo "pelundo-bgs's whole command over decoding the same files alone:"
cat "$work/summary"
echo "machine afterwards: $(uptime | sed 's/.*load average/load average/')"
