#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs the whole test suite.
#
# scripts/test.sh --tsan builds in build/tsan with ThreadSanitizer instead and runs the whole
# suite under it, with the uninstrumented libraries around the engine (Qt, Mesa) suppressed as
# scripts/tsan-qt.supp explains.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

if [[ "${1:-}" == "--tsan" ]]; then
  shift
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTOX_TSAN=ON -DVANTOX_BENCH=OFF
  cmake --build build/tsan
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan-qt.supp"
  # Not the Flash player's test: Chromium, inside Qt WebEngine, is uninstrumented through and
  # through (its own locks, threads and their storage).
  cd build/tsan && exec ctest --output-on-failure -j"$(nproc)" -E 'Flash\.PlayerInWebEngine' "$@"
fi

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTOX_SANITIZE=ON -DVANTOX_BENCH=OFF
cmake --build build/test
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A test run leaves the source tree as it found it (engines write only into their temporary
# game folders); git sees what any test wrote beside the sources.
tree_state() { git status --porcelain --untracked-files=all 2>/dev/null || true; }
tree_before=$(tree_state)
status=0
(cd build/test && ctest --output-on-failure -j"$(nproc)" "$@") || status=$?
tree_after=$(tree_state)
if [[ "$tree_before" != "$tree_after" ]]; then
  echo "The test run changed the source tree:" >&2
  diff <(echo "$tree_before") <(echo "$tree_after") >&2 || true
  status=1
fi
exit "$status"
