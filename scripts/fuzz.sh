#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs them (see fuzz/README.md).
#   scripts/fuzz.sh [--minutes N] [--jobs J] [TARGET...]   fuzz each target N minutes (default 4),
#                                                          J targets at a time (default 4)
#   scripts/fuzz.sh --ci                                   every target over its seeds, then a few
#                                                          seconds of new inputs (FUZZ_CI_SECONDS)
#   scripts/fuzz.sh --coverage [TARGET...]                 line coverage of the corpora per file
#   scripts/fuzz.sh --build                                only build the targets and their seeds
# TARGET is a name without "fuzz_" (e.g. script_machine); none means all. FUZZ_BUILD names another
# build folder than build/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=fuzz
minutes=4
jobs=4
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --ci) mode=ci ;;
    --coverage) mode=coverage ;;
    --build) mode=build ;;
    --minutes) minutes="$2"; shift ;;
    --jobs) jobs="$2"; shift ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    *) targets+=("$1") ;;
  esac
  shift
done
cores=$(nproc)
build_jobs=$(( cores < 4 ? cores : 4 ))
[ "$mode" = ci ] && jobs=$build_jobs

scripts/deps.sh
build=${FUZZ_BUILD:-build/fuzz}
options=(-DVANTOX_FUZZ=ON -DVANTOX_FUZZ_COVERAGE=OFF)
if [ "$mode" = coverage ]; then
  build=build/fuzz-coverage
  options=(-DVANTOX_FUZZ=ON -DVANTOX_FUZZ_COVERAGE=ON)
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$build" -j"$build_jobs"
[ "$mode" = build ] && exit 0

if [ ${#targets[@]} -eq 0 ]; then
  for t in "$build"/fuzz/fuzz_*; do targets+=("${t##*/fuzz_}"); done
fi
seeds=$build/fuzz/seeds

# Runs "name command..." lines, at most $jobs at a time; fails when any fails.
run_parallel() {
  local pids=() names=() failed=0
  while read -r name cmd; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    bash -c "$cmd" &
    pids+=($!)
    names+=("$name")
  done
  for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
      echo "FAILED: ${names[$i]}" >&2
      failed=1
    fi
  done
  return $failed
}

# The last status line of a libFuzzer log: runs, coverage, corpus and speed.
summary() {
  local line
  line=$(grep -E '^#[0-9]+' "$1" | tail -1 || true)
  printf '%-20s %s\n' "$2" "$line"
}

common=(-timeout=25 -rss_limit_mb=2560 -print_final_stats=1)
case "$mode" in
  ci)
    seconds=${FUZZ_CI_SECONDS:-5}
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    for t in "${targets[@]}"; do
      mkdir -p "$work/$t"
      echo "$t $build/fuzz/fuzz_$t ${common[*]} -max_total_time=$seconds -artifact_prefix=$work/$t/ \
        $work/$t $seeds/$t >$work/$t.log 2>&1 || { tail -40 $work/$t.log; exit 1; }"
    done | run_parallel
    for t in "${targets[@]}"; do summary "$work/$t.log" "$t"; done
    ;;
  fuzz)
    mkdir -p "$build/logs"
    for t in "${targets[@]}"; do
      mkdir -p "$build/corpus/$t" "$build/findings/$t"
      echo "$t $build/fuzz/fuzz_$t ${common[*]} -max_total_time=$(( minutes * 60 )) \
        -artifact_prefix=$build/findings/$t/ $build/corpus/$t $seeds/$t >$build/logs/$t.log 2>&1"
    done | run_parallel || { echo "findings are in $build/findings/ and logs in $build/logs/" >&2; status=1; }
    for t in "${targets[@]}"; do summary "$build/logs/$t.log" "$t"; done
    exit "${status:-0}"
    ;;
  coverage)
    profiles=$build/profiles
    rm -rf "$profiles"
    mkdir -p "$profiles"
    objects=()
    for t in "${targets[@]}"; do
      inputs=("$seeds/$t")
      [ -d "build/fuzz/corpus/$t" ] && inputs+=("build/fuzz/corpus/$t")
      LLVM_PROFILE_FILE="$profiles/$t-%p.profraw" "$build/fuzz/fuzz_$t" -runs=0 "${inputs[@]}" >/dev/null 2>&1 || true
      objects+=(-object "$build/fuzz/fuzz_$t")
    done
    llvm-profdata-14 merge -sparse "$profiles"/*.profraw -o "$profiles/all.profdata"
    llvm-cov-14 report "${objects[@]:1}" -instr-profile="$profiles/all.profdata" \
      -ignore-filename-regex='(tools|fuzz|tests)/|^/usr/'
    ;;
esac
