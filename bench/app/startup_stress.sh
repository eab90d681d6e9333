#!/usr/bin/env bash
# Starts a game folder's program again and again until its first frame, watching for a start
# that hangs (SDL loads on a thread of its own while the GUI thread starts the engine, and the
# movie module at the first movie, or on a thread of its own once the first frame is out: a
# lock order fault between them would show here as a hang now and then).
#     xvfb-run -a bench/app/startup_stress.sh <game folder> [runs] [seconds allowed per start]
# A start that has not shown its first frame in time counts as a hang: every thread's stack is
# written to hang-<n>.txt in the current folder (gdb), then the program is killed.
set -u
game=${1:?game folder}
runs=${2:-300}
limit=${3:-20}
hangs=0
slowest=0
for ((n = 1; n <= runs; n++)); do
  rm -f "$game/info.txt"
  start=$(date +%s%N)
  (cd "$game" && exec env VANTOX_STARTUP_LOG=1 SDL_AUDIODRIVER=dummy ./vantox >/dev/null 2>&1) &
  pid=$!
  seen=0
  while (( $(date +%s%N) - start < limit * 1000000000 )); do
    if grep -qs "start: first frame presented" "$game/info.txt"; then seen=1; break; fi
    sleep 0.02
  done
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  (( ms > slowest )) && slowest=$ms
  if (( !seen )); then
    hangs=$((hangs + 1))
    gdb -q -batch -p "$pid" -ex "thread apply all bt" > "hang-$n.txt" 2>&1
    echo "run $n: no first frame after ${limit}s, stacks in hang-$n.txt"
  fi
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
done
echo "runs: $runs, hangs: $hangs, slowest start: ${slowest} ms"
(( hangs == 0 ))
