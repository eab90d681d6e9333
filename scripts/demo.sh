#!/usr/bin/env bash
# Installs what is missing, builds the engine and the demo game, and runs the game given as the
# first argument (a game folder), or the demo. With --source the demo runs from its source in
# development mode: a development folder links the engine, the builder as system/ZEVid/ZEVid
# and the files of demo/source, and the engine compiles the source at each start.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOX_TESTS=OFF
cmake --build build/release
if [ "${1:-}" = "--source" ]; then
  game=build/release/demo/dev
  mkdir -p "$game/system/ZEVid"
  ln -sfn "$PWD/build/release/src/vantox" "$game/vantox"
  ln -sfn "$PWD/build/release/tools/builder/vtbuild" "$game/system/ZEVid/ZEVid"
  for f in demo/source/*; do ln -sfn "$PWD/$f" "$game/$(basename "$f")"; done
else
  game="${1:-build/release/demo/game}"
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running under xvfb-run." >&2
  exec xvfb-run -a "$game/vantox"
fi
exec "$game/vantox"
