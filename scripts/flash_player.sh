#!/usr/bin/env bash
# Fetches the Flash player's web build (npm package @ruffle-rs/ruffle, MIT OR Apache-2.0) into
# build/flash-player/package, where the build looks for it. Not committed; quick when it is there.
set -euo pipefail
cd "$(dirname "$0")/.."
version=0.6.0
sha256=f434cc95704c2cd594c8e0f06ae2dffa808b434da6723632c46b0e6a905c2a40
folder=build/flash-player
[ -f "$folder/package/ruffle.js" ] && [ "$(cat "$folder/version" 2>/dev/null)" = "$version" ] && exit 0
if ! command -v npm >/dev/null; then
  echo "flash_player.sh: npm is not installed; the Flash player stays missing" >&2
  exit 0
fi
rm -rf "$folder"
mkdir -p "$folder"
# Only errors from npm, shown with what to do about them.
if ! output=$(cd "$folder" && npm pack --loglevel=error "@ruffle-rs/ruffle@$version" 2>&1 >/dev/null); then
  [ -n "$output" ] && printf '%s\n' "$output" >&2
  echo "flash_player.sh: npm could not fetch @ruffle-rs/ruffle@$version from its registry" \
       "($(npm config get registry 2>/dev/null)). Check the network or npm's registry setting," \
       "then run scripts/flash_player.sh again." >&2
  exit 1
fi
tarball="$folder/ruffle-rs-ruffle-$version.tgz"
if ! echo "$sha256  $tarball" | sha256sum --check --quiet; then
  echo "flash_player.sh: the package fetched is not the one this script knows (its SHA-256 differs)." \
       "Remove $folder and run scripts/flash_player.sh again; if it differs again, the registry" \
       "serves another file under that version." >&2
  exit 1
fi
tar -xzf "$tarball" -C "$folder"
rm "$tarball"
echo "$version" > "$folder/version"
