#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs them (see fuzz/README.md).
#   scripts/fuzz.sh [--minutes N] [--jobs J] [TARGET...]   fuzz each target N minutes (default 4),
#                                                          J targets at a time (default 4)
#   scripts/fuzz.sh --ci                                   every target over its seeds, then a few
#                                                          seconds of new inputs (FUZZ_CI_SECONDS;
#                                                          the differential targets run longer)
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

scripts/deps.sh --fuzz
build=${FUZZ_BUILD:-build/fuzz}
options=(-DVANTOX_FUZZ=ON -DVANTOX_FUZZ_COVERAGE=OFF -DVANTOX_WERROR=ON)
if [ "$mode" = coverage ]; then
  build=build/fuzz-coverage
  options=(-DVANTOX_FUZZ=ON -DVANTOX_FUZZ_COVERAGE=ON -DVANTOX_WERROR=ON)
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$build" -j"$build_jobs"
[ "$mode" = build ] && exit 0

if [ ${#targets[@]} -eq 0 ]; then
  for t in "$build"/fuzz/fuzz_*; do targets+=("${t##*/fuzz_}"); done
fi
seeds=$build/fuzz/seeds

# Runs "name command..." lines, at most $jobs at a time; names each that fails and fails when any
# does.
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

# One libFuzzer run as a job line for run_parallel: "name binary log artifacts [args...]". A slow
# unit (-report_slow_units) only leaves a slow-unit- file and exits 0: it is named here, as a
# warning, since a loaded or small machine makes slow units of its own. A timeout exits with
# -timeout_exitcode and fails the run, with the input named, as a crash does.
fuzz_job() {
  local name=$1 binary=$2 log=$3 artifacts=$4
  shift 4
  printf '%s' "$name run_one $name $binary $log $artifacts"
  printf ' %q' "$@"
  printf '\n'
}
run_one() {
  local name=$1 binary=$2 log=$3 artifacts=$4 status=0 slow
  shift 4
  local stamp options
  read -ra options <<<"$common_line"
  stamp=$(mktemp)
  "$binary" "${options[@]}" -artifact_prefix="$artifacts/" "$@" >"$log" 2>&1 || status=$?
  slow=$(find "$artifacts" -maxdepth 1 \( -name 'slow-unit-*' -o -name 'timeout-*' \) -newer "$stamp" 2>/dev/null || true)
  rm -f "$stamp"
  if [ -n "$slow" ]; then
    grep -E 'Slowest unit|ERROR: libFuzzer: timeout' "$log" | sed "s/^/$name: /" >&2 || true
    for f in $slow; do
      case "${f##*/}" in
        timeout-*)
          echo "$name: input over the ${timeout_seconds}s limit: $f" >&2
          [ "$status" -ne 0 ] || status=1
          ;;
        *) echo "$name: warning: input slower than ${slow_seconds}s: $f" >&2 ;;
      esac
    done
  fi
  if [ "$status" -ne 0 ]; then
    echo "$name: exit $status; the end of $log:" >&2
    tail -40 "$log" >&2
  fi
  return "$status"
}
export -f run_one

timeout_seconds=25
slow_seconds=10
common=(-timeout=$timeout_seconds -report_slow_units=$slow_seconds -rss_limit_mb=2560 -print_final_stats=1)
# run_one runs in its own bash (run_parallel): it takes the options from the environment.
export common_line="${common[*]}" timeout_seconds slow_seconds
status=0
case "$mode" in
  ci)
    seconds=${FUZZ_CI_SECONDS:-5}
    # The differential targets find differences only in new inputs: they run longer. The
    # program-stream comparison runs a minute from a fixed seed, so that a failure repeats.
    differential_seconds=${FUZZ_CI_DIFFERENTIAL_SECONDS:-20}
    program_stream_seconds=${FUZZ_CI_PROGRAM_STREAM_SECONDS:-60}
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    for t in "${targets[@]}"; do
      mkdir -p "$work/$t"
      limit=(-max_total_time="$seconds")
      [ "$t" = script_fast_path ] && limit=(-max_total_time="$differential_seconds")
      [ "$t" = mpeg_program_stream ] && limit=(-max_total_time="$program_stream_seconds" -seed=1)
      fuzz_job "$t" "$build/fuzz/fuzz_$t" "$work/$t.log" "$work/$t" "${limit[@]}" "$work/$t" "$seeds/$t"
    done | run_parallel || status=1
    for t in "${targets[@]}"; do summary "$work/$t.log" "$t"; done
    ;;
  fuzz)
    mkdir -p "$build/logs"
    for t in "${targets[@]}"; do
      mkdir -p "$build/corpus/$t" "$build/findings/$t"
      fuzz_job "$t" "$build/fuzz/fuzz_$t" "$build/logs/$t.log" "$build/findings/$t" -max_total_time=$(( minutes * 60 )) \
        "$build/corpus/$t" "$seeds/$t"
    done | run_parallel ||
      { echo "findings are in $build/findings/ and logs in $build/logs/" >&2; status=1; }
    for t in "${targets[@]}"; do summary "$build/logs/$t.log" "$t"; done
    ;;
  coverage)
    profiles=$build/profiles
    rm -rf "$profiles"
    mkdir -p "$profiles" "$build/logs" "$build/findings"
    objects=()
    for t in "${targets[@]}"; do
      inputs=("$seeds/$t")
      [ -d "build/fuzz/corpus/$t" ] && inputs+=("build/fuzz/corpus/$t")
      mkdir -p "$build/findings/$t"
      LLVM_PROFILE_FILE="$profiles/$t-%p.profraw" run_one "$t" "$build/fuzz/fuzz_$t" "$build/logs/$t.log" \
        "$build/findings/$t" -runs=0 "${inputs[@]}" || { echo "FAILED: $t" >&2; status=1; }
      objects+=(-object "$build/fuzz/fuzz_$t")
    done
    llvm-profdata-14 merge -sparse "$profiles"/*.profraw -o "$profiles/all.profdata"
    # Only the engine's files: the checkout's own tools, fuzz targets and tests are left out, by
    # their place under the checkout (which may itself lie under a folder of any of these names).
    # A file is named from the checkout, or, compiled through ccache with CCACHE_BASEDIR, from the
    # build folder and back up ("<checkout>/build/fuzz-coverage/../../fuzz/x.cpp").
    escape() { printf '%s' "$1" | sed 's/[][\.*^$+?(){}|]/\\&/g'; }
    root=$(escape "$PWD")
    up=$(escape "$build/$(printf '%s' "$build" | sed 's#[^/][^/]*#..#g')/")
    llvm-cov-14 report "${objects[@]:1}" -instr-profile="$profiles/all.profdata" \
      -ignore-filename-regex="^$root/($up)?(tools|fuzz|tests)/|^/usr/"
    ;;
esac
exit "$status"
