#!/bin/bash
# Runs every reader target for SECONDS each, growing the corpus in tests/data/fuzz.
# Usage: fuzz/run.sh BUILD_DIR [SECONDS]   (FUZZ_TARGETS="video" runs only those)
set -euo pipefail
build=${1:?build directory of the fuzz project}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
for target in ${FUZZ_TARGETS:-rle rlex mvi bmp png jpegrows video photo}; do
  corpus="$here/../tests/data/fuzz/$target"
  work=$(mktemp -d)
  mkdir -p "$corpus"
  # Videos need room for a container header and a few frames.
  max_len=4096
  [ "$target" = video ] && max_len=32768
  [ "$target" = photo ] && max_len=16384
  echo "== fuzz_$target for ${seconds}s"
  # New finds go to a scratch folder first; only the ones that add coverage are merged in.
  "$build/fuzz_$target" -max_total_time="$seconds" -max_len=$max_len -rss_limit_mb=2048 \
    -artifact_prefix="$PWD/fuzz-$target-" "$work" "$corpus"
  "$build/fuzz_$target" -merge=1 "$corpus" "$work" 2>&1 | tail -1
  rm -rf "$work"
done
