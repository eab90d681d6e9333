#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs the whole test suite; then runs the tests that start threads (ctest label "threads")
# once more, built with ThreadSanitizer in build/tsan. Their build runs beside the first suite,
# at a lower priority, in the time its tests spend waiting. A compiler warning fails the builds.
#
# scripts/test.sh --tsan builds everything in build/tsan and runs the whole suite under
# ThreadSanitizer instead, all but the Flash player's test.
#
# Under ThreadSanitizer the uninstrumented libraries around the engine (Qt, Mesa, D-Bus,
# PulseAudio) are suppressed as scripts/tsan-qt.supp explains.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

tsan_configure() {
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTOX_TSAN=ON -DVANTOX_BENCH=OFF -DVANTOX_WERROR=ON
}
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan-qt.supp"

if [[ "${1:-}" == "--tsan" ]]; then
  shift
  tsan_configure
  cmake --build build/tsan
  # Not the Flash player's test: Chromium, inside Qt WebEngine, is uninstrumented through and
  # through (its own locks, threads and their storage).
  cd build/tsan && exec ctest --output-on-failure -j"$(nproc)" -E 'Flash\.PlayerInWebEngine' "$@"
fi

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTOX_SANITIZE=ON -DVANTOX_BENCH=OFF -DVANTOX_WERROR=ON
cmake --build build/test

# The threaded tests' programs only (tests/CMakeLists.txt lists them).
tsan_log=build/tsan-build.log
mkdir -p build
(
  renice -n 10 -p "$BASHPID" >/dev/null
  tsan_configure && cmake --build build/tsan --target $(cat build/tsan/thread_test_targets.txt)
) >"$tsan_log" 2>&1 &
tsan_build=$!

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A test run leaves the source tree as it found it (engines write only into their temporary
# game folders); git sees what any test wrote beside the sources.
tree_state() { git status --porcelain --untracked-files=all 2>/dev/null || true; }
tree_before=$(tree_state)
status=0
(cd build/test && ctest --output-on-failure -j"$(nproc)" "$@") || status=$?

if ! wait "$tsan_build"; then
  cat "$tsan_log" >&2
  echo "The ThreadSanitizer build failed (its log: $tsan_log)." >&2
  exit 1
fi
echo "Tests that start threads, under ThreadSanitizer:"
(cd build/tsan && ctest --output-on-failure -j"$(nproc)" -L threads "$@") || status=$?

tree_after=$(tree_state)
if [[ "$tree_before" != "$tree_after" ]]; then
  echo "The test run changed the source tree:" >&2
  diff <(echo "$tree_before") <(echo "$tree_after") >&2 || true
  status=1
fi
exit "$status"
