#!/usr/bin/env bash
# Installs what is missing, builds the engine and the demo game, and runs the game given as the
# first argument (a game folder), or the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOX_TESTS=OFF
cmake --build build/release
game="${1:-build/release/demo/game}"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running under xvfb-run." >&2
  exec xvfb-run -a "$game/vantox"
fi
exec "$game/vantox"
