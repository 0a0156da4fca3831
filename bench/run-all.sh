#!/usr/bin/env bash
# The figures of docs/performance.md, in one run: each row times Pelundo against a peer on the
# same input, in pairs (A B, then B A, ...), so both sides of a pair see the same machine load,
# and gives the median of the pairs' time ratios with their range. It prints a Markdown table;
# --write FILE puts it into FILE between the lines <!-- run-all:begin --> and <!-- run-all:end -->.
#
# Usage: bench/run-all.sh [BUILD_DIR] [--pairs N] [--write FILE]
#   BUILD_DIR: a build with bin/pelundo-bgs and python/pelundo (default: build-release, else
#   build); bin/pelundo_make_clip (built with the tests) adds the video row.
#   --pairs N: paired runs per row (default 3: a few minutes; more for steadier figures).
# Needs Debian's python3 with numpy and PIL (scripts/install-deps); ImageMagick's convert, when
# installed, adds its row.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build="" pairs=3 write=""
while [ $# -gt 0 ]; do
  case $1 in
    --pairs) pairs=$2; shift 2 ;;
    --write) write=$2; shift 2 ;;
    *) build=$1; shift ;;
  esac
done
if [ -z "$build" ]; then
  for dir in "$root/build-release" "$root/build"; do
    [ -x "$dir/bin/pelundo-bgs" ] && { build=$dir; break; }
  done
fi
[ -x "$build/bin/pelundo-bgs" ] || { echo "run-all.sh: no pelundo-bgs in '$build' (give the build folder)" >&2; exit 2; }
python=/usr/bin/python3
"$python" -c 'import numpy, PIL' 2>/dev/null || { echo "run-all.sh: $python needs numpy and PIL (scripts/install-deps)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
PYTHONPATH="$build/python" exec "$python" - "$build" "$pairs" "$work" "$write" <<'PYEOF'
import os, platform, re, shutil, statistics, subprocess, sys, time
import numpy as np
from PIL import Image

build, pairs, work, write = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
bgs = os.path.join(build, "bin", "pelundo-bgs")
FRAMES, W, H = 25, 1920, 1080

def load():
    return os.getloadavg()[0]

def cpu():
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return platform.processor() or "unknown processor"

def run(cmd):
    t = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - t

def paired(a, b):
    """Ratios a/b of paired runs, the order swapped every pair."""
    ratios, ta, tb = [], [], []
    for i in range(pairs):
        if i % 2 == 0:
            x = a(); y = b()
        else:
            y = b(); x = a()
        ta.append(x); tb.append(y); ratios.append(x / y)
    return ratios, statistics.median(ta), statistics.median(tb)

# A still scene (gradients and texture) crossed by a moving box, with sensor noise.
rng = np.random.default_rng(7)
yy, xx = np.mgrid[0:H, 0:W]
scene = np.stack([(xx * 255 // W), (yy * 255 // H), ((xx + yy) * 255 // (W + H))], axis=-1).astype(np.int16)
scene += rng.integers(-20, 21, size=scene.shape, dtype=np.int16)
stack = np.empty((FRAMES, H, W, 3), np.uint8)
for i in range(FRAMES):
    f = scene + rng.integers(-4, 5, size=scene.shape, dtype=np.int16)
    left = (i * (W - 300)) // (FRAMES - 1)
    f[H // 3:H // 3 + 200, left:left + 300] = (200, 40, 40)
    stack[i] = np.clip(f, 0, 255)
files = {}
for ext in ("png", "jpg"):
    os.makedirs(os.path.join(work, ext))
    files[ext] = []
    for i in range(FRAMES):
        name = os.path.join(work, ext, f"frame{i + 1:03d}.{ext}")
        Image.fromarray(stack[i]).save(name, **({"quality": 90} if ext == "jpg" else {"compress_level": 6}))
        files[ext].append(name)

peer = os.path.join(work, "numpy_peer.py")
with open(peer, "w") as f:
    f.write("import sys\nimport numpy as np\nfrom PIL import Image\n"
            "s = np.stack([np.asarray(Image.open(n).convert('RGB')) for n in sys.argv[2:]])\n"
            "Image.fromarray(np.median(s, axis=0).astype(np.uint8)).save(sys.argv[1], compress_level=1)\n")

rows = []
start_load = load()
for ext, label in (("png", "PNG"), ("jpg", "JPEG")):
    out = os.path.join(work, "out.png")
    ratios, ta, tb = paired(lambda: run([bgs, "-q", "-o", out] + files[ext]),
                            lambda: run([sys.executable, peer, out] + files[ext]))
    rows.append((f"median of {FRAMES} full-HD {label} files to a PNG file (whole command)",
                 "Python: PIL decode, `np.median`, PIL write", ta, tb, ratios))
    if ext == "png" and shutil.which("convert"):
        ratios, ta, tb = paired(lambda: run([bgs, "-q", "-o", out] + files[ext]),
                                lambda: run(["convert"] + files[ext] + ["-evaluate-sequence", "median", out]))
        rows.append((f"median of {FRAMES} full-HD PNG files (whole command)",
                     "ImageMagick `convert -evaluate-sequence median`", ta, tb, ratios))

try:
    import pelundo
    def timed(fn):
        t = time.perf_counter(); fn(); return time.perf_counter() - t
    ratios, ta, tb = paired(lambda: timed(lambda: pelundo.background(stack)),
                            lambda: timed(lambda: np.median(stack, axis=0)))
    rows.append((f"`pelundo.background` of a {FRAMES}-frame full-HD RGB numpy stack (in process)",
                 "`np.median(stack, axis=0)`", ta, tb, ratios))
except ImportError as e:
    print(f"run-all.sh: no Python row ({e})", file=sys.stderr)

make_clip = os.path.join(build, "bin", "pelundo_make_clip")
if os.access(make_clip, os.X_OK):
    clip = os.path.join(work, "clip.mkv")
    subprocess.run([make_clip, clip, "300", "640", "480"], check=True)
    out = os.path.join(work, "clip.png")
    ratios, ta, tb = paired(lambda: run([bgs, "-q", "-o", out, clip]),
                            lambda: run([bgs, "-q", "--decode-only", clip]))
    rows.append(("median of a 300-frame 640×480 FFV1 video (whole command)",
                 "the same command's `--decode-only` (decoding alone)", ta, tb, ratios))
else:
    print("run-all.sh: no video row (build the tests for bin/pelundo_make_clip)", file=sys.stderr)
end_load = load()

lines = ["| what is timed | against | Pelundo | peer | Pelundo's time ÷ peer's: median (range) |",
         "|---|---|---|---|---|"]
for what, against, ta, tb, ratios in rows:
    lines.append(f"| {what} | {against} | {ta:.2f} s | {tb:.2f} s | "
                 f"{statistics.median(ratios):.2g} ({min(ratios):.2g}–{max(ratios):.2g}) |")
lines.append("")
lines.append(f"Machine: {cpu()}, {os.cpu_count()} threads, Linux {platform.release()}; "
             f"load average {start_load:.1f} at the start and {end_load:.1f} at the end; "
             f"{pairs} pairs per row; {time.strftime('%Y-%m-%d', time.gmtime())}; build `{os.path.basename(os.path.normpath(build))}`.")
table = "\n".join(lines)
print(table)
if write:
    text = open(write).read()
    new = re.sub(r"(<!-- run-all:begin -->\n).*?(<!-- run-all:end -->)", lambda m: m.group(1) + table + "\n" + m.group(2),
                 text, flags=re.S)
    tmp = write + ".tmp"
    with open(tmp, "w") as f:
        f.write(new)
    os.replace(tmp, write)
PYEOF
