#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need; quick when all are there.
#   scripts/deps.sh          everything: the engine, its tests, benchmarks, the Flash player
#   scripts/deps.sh --fuzz   only what the fuzz build (scripts/fuzz.sh) configures, links and seeds with
set -euo pipefail
mode=all
case "${1:-}" in
  "") ;;
  --fuzz) mode=fuzz ;;
  *) echo "usage: scripts/deps.sh [--fuzz]" >&2; exit 2 ;;
esac
# The configure step of every build finds these, the fuzz build included.
build_packages=(
  cmake ninja-build g++ pkg-config
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libogg-dev libvorbis-dev
  qt6-base-dev libqt6opengl6-dev libsdl2-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libfreetype-dev libfontconfig-dev
  libxss-dev  # the X server's screen saver held off where the desktop has no D-Bus service for it
  libxcb-shm0-dev  # small changes of the window's image sent to the X server in shared memory
)
fuzz_packages=(
  clang libclang-rt-14-dev llvm-14  # the fuzz build: libFuzzer, the sanitizers, llvm-cov
  ffmpeg  # the tool makes the movie seeds
)
if [ "$mode" = fuzz ]; then
  packages=("${build_packages[@]}" "${fuzz_packages[@]}")
else
  packages=("${build_packages[@]}" "${fuzz_packages[@]}"
  git fonts-ipafont-gothic fonts-ipafont-mincho
  libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev
  xvfb xauth imagemagick
  trayer  # a tray host on Xvfb for the tray-icon tests
  openbox xdotool  # a window manager on Xvfb, and the player's hand, for the window-manager tests
  onscripter strace  # the peer engine of bench/app/peer_scene.sh, and its count of system calls
  libgl1-mesa-dri  # Mesa's software renderer: the GL tests run on it under Xvfb
  libxslt1-dev  # its documentation holds GIF files that image tests decode
  qt6-webengine-dev  # the Flash player's web build runs in it (scripts/flash_player.sh fetches the player)
  dbus-daemon  # the screen-saver tests run a session bus of their own
  pulseaudio pulseaudio-utils  # a sound server of its own and its recorder for the sound-server test
  # ffmpeg (above) also makes the movie clips of the tests and benchmarks and the demo's opening movie
  )
fi
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
[ "$mode" = fuzz ] && exit 0  # the fuzz build has no Flash player
"$(dirname "$0")/flash_player.sh"  # the Flash player from the npm registry, into build/ (not committed)
