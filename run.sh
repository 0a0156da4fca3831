#!/usr/bin/env bash
# Installs what is missing, builds (Release) and starts Pelundo.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps
BUILD_DIR=${BUILD_DIR:-build-release}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELUNDO_BUILD_TESTS=OFF -DPELUNDO_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
if [ -x "$BUILD_DIR/bin/pelundo" ]; then
  exec "$BUILD_DIR/bin/pelundo" "$@"
elif [ -x "$BUILD_DIR/bin/pelundo-bgs" ]; then
  echo "run.sh: the window is not built yet; running the command-line builder pelundo-bgs." >&2
  if [ $# -eq 0 ] && [ -d ../shared/data/highway ]; then
    set -- -o background.png ../shared/data/highway
    echo "run.sh: pelundo-bgs $*" >&2
  fi
  exec "$BUILD_DIR/bin/pelundo-bgs" "$@"
else
  echo "run.sh: nothing to run yet: neither bin/pelundo nor bin/pelundo-bgs was built." >&2
  exit 1
fi
