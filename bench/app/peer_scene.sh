#!/usr/bin/env bash
# The same scene in vantox and in a well-known visual-novel engine from Debian (the peer,
# package onscripter): a 640x480 background, four sprites, one of them moving 4 px a frame at
# 60 frames a second, and a line of text typing out. Both run in turns under one Xvfb for a
# fixed time; printed are the medians of five ratios, ours / peer:
#   process CPU   the engine's user + system time over the whole run (all its threads), its
#                 start included
#   steady CPU    the engine's time on a processor over the last [seconds] of the run (the
#                 scheduler's figure, to the ns): the scene's frames alone, after two seconds
#                 for the start to settle
#   X-server CPU  the Xvfb process's time on a processor over those same last seconds
#   peak memory   VmHWM at the end of the run
#   first frame   from the start of the process to its window being viewable on the display
#   frame rate    frames a second, counted after those seconds as the engine's flushes of its
#                 X connection (one a frame for both): both should show 60
#   X CPU a frame the X-server CPU over the frames of those seconds
#
#   bench/app/peer_scene.sh [build-dir] [seconds] [turns]
# build-dir holds a Release build with vtbuild and vantox (default build/bench); run it when
# the machine is quiet, pinned if you like (taskset -c 6,7 bench/app/peer_scene.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/bench}" && pwd)
seconds=${2:-10}
turns=${3:-3}
settle=2
# Its one-byte build, which the package documents for scripts in English.
peer=/usr/games/onscripter-1byte

if [[ ! -x $peer ]]; then
  echo "installing the peer (onscripter) from Debian" >&2
  apt-get install -y onscripter >/dev/null
fi
command -v strace >/dev/null || apt-get install -y strace >/dev/null
for tool in Xvfb xwininfo strace; do
  command -v $tool >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
vtbuild=$(find "$build" -name vtbuild -type f -perm -u+x | head -1)
vantox=$(find "$build" -name vantox -type f -perm -u+x | head -1)
[[ -n $vtbuild && -n $vantox ]] || { echo "no vtbuild or vantox under $build" >&2; exit 1; }

work=$(mktemp -d)
trap 'kill $xvfb_pid 2>/dev/null || true; rm -rf "$work"' EXIT

# ---- the scene for vantox, built as the demo is -------------------------------------------
mkdir -p "$work/ours-src" "$work/ours"
cp "$root"/demo/source/{bg,cloud,star,ball,box,msg}.png "$work/ours-src/"
cat >"$work/ours-src/game.vts" <<'EOF'
[project]
width = 640
height = 480
visible = 1
image_order = 1 2 3 4
tick_mode = 0
frame_style = 1
caption = peer scene ours

[scripts]
var x int = 0
var dx int = 4
script 0 main.txt
label SYSTEM_START
framerate fps = 60
layer path = "bg"; image = "bg"; order = 1
layer path = "cloud"; image = "cloud"; order = 2; x = 80; y = 60
layer path = "star"; image = "star"; order = 3; x = 520; y = 90
layer path = "box"; image = "box"; order = 4; x = 20; y = 372
layer path = "ball"; image = "ball"; order = 5; x = 0; y = 300
layer path = "msg"; image = "msg"; order = 6; x = 36; y = 386
task path = "message"; label = "MESSAGE"
loop count = -1; end -> FOREVER
let target = x; value += dx
if condition = x >= 576; next @ 0; end -> RIGHT
let target = dx; value = 0 - 4
label RIGHT
endif
if condition = x <= 0; next @ 0; end -> LEFT
let target = dx; value = 4
label LEFT
endif
layer path = "ball"; x = x
wait frames = 1
label FOREVER
endloop

label MESSAGE
textset layer = "msg"; delay = 50
font colour = 0xFFFFFF; size = 24; line_height = 28
print 0 "The red ball rolls from side to side while this line types out."
msgend

[packs]
images.vpf = bg.png cloud.png star.png ball.png box.png msg.png
EOF
"$vtbuild" "$work/ours-src" "$work/ours" >/dev/null
ln -s "$vantox" "$work/ours/vantox"

# ---- the same scene for the peer, in its plain script format ------------------------------
mkdir -p "$work/peer"
cp "$root"/demo/source/{bg,cloud,star,ball,box}.png "$work/peer/"
font=$(fc-match -f '%{file}' sans 2>/dev/null || true)
[[ -n $font ]] && ln -s "$font" "$work/peer/default.ttf"
# Text in the one-byte build's form (a backquote before it). Its text holds the script while it
# types out, so here the ball starts after the line; then 60 frames a second: the ball moves
# 4 px and the script waits for the frame's due time, counted from one start (frame n at
# n * 50 / 3 ms). Its timer wakes in coarse steps, so a wait of "the rest of 16 ms" ran at
# 45 frames a second; due times counted from one start even the steps out to 60.
cat >"$work/peer/0.txt" <<'EOF'
;mode640
*define
caption "peer scene peer"
game
*start
bg "bg.png",1
lsp 1,":a;cloud.png",80,60
lsp 2,":a;star.png",520,90
lsp 3,":a;box.png",20,372
lsp 4,":a;ball.png",0,300
print 1
textspeed 50
`The red ball rolls from side to side while this line types out.
mov %0,0
mov %1,4
mov %3,0
resettimer
*frame
add %3,1
mov %2,%3
mul %2,50
div %2,3
add %0,%1
if %0>=576 mov %1,-4
if %0<=0 mov %1,4
amsp 4,%0,300
print 1
waittimer %2
goto *frame
EOF

# ---- one display for every run -------------------------------------------------------------
display=:$((90 + RANDOM % 100))
# An X server whose last client leaves resets itself, and a program connecting meanwhile can
# fail: the peer then falls back to drawing in the terminal and never shows a window.
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do xwininfo -display "$display" -root >/dev/null 2>&1 && break; sleep 0.05; done
export DISPLAY=$display SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# The steady figures need finer grain than the clock's ticks (10 ms, a few frames): the
# scheduler's run time of every thread, in ns. A thread that ends inside the window would take
# its time with it; neither program starts or ends threads in its steady state.
cpu_ns() { cat /proc/$1/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%.0f", s}'; }
now() { date +%s.%N; }
# Flushes of the X connection a second, over two seconds: strace slows what it watches, so it
# watches only once the figures above are read.
frame_rate() {
  timeout -s INT 2 strace -f -e trace=writev -o "$work/flushes" -p "$1" >/dev/null 2>&1 || true
  echo "$(grep -c writev "$work/flushes") / 2" | bc -l
}

# One run: start, wait for the titled window to be viewable, run for $seconds, read the
# figures, stop. Prints "cpu_s steady_cpu_s steady_xcpu_s hwm_kb first_s fps xcpu_frame_ms".
run() {
  local title=$1; shift
  local x0 t0 pid first=-1 t
  x0=$(cpu_ticks $xvfb_pid)
  t0=$(now)
  "$@" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 2000); do
    # A process that died at start (the peer now and then cannot open the display) is taken
    # again at once, not after the whole wait.
    if ! kill -0 $pid 2>/dev/null; then wait $pid 2>/dev/null || true; return 1; fi
    if xwininfo -display "$display" -name "$title" 2>/dev/null | grep -q IsViewable; then
      t=$(now); first=$(echo "$t - $t0" | bc); break
    fi
    sleep 0.005
  done
  # A window that never showed: that run is taken again.
  if [[ $first == -1 ]]; then kill $pid 2>/dev/null; wait $pid 2>/dev/null || true; return 1; fi
  # The scene's steady state, after its start has settled.
  sleep "$settle"
  if ! kill -0 $pid 2>/dev/null; then wait $pid 2>/dev/null || true; return 1; fi
  local cpu_a cpu_b x_a cpu hwm x1
  cpu_a=$(cpu_ns $pid)
  x_a=$(cpu_ns $xvfb_pid)
  sleep "$seconds"
  # The peer now and then fails to open the display at start: that run is taken again.
  if ! kill -0 $pid 2>/dev/null; then wait $pid 2>/dev/null || true; return 1; fi
  cpu_b=$(cpu_ns $pid)
  x1=$(cpu_ns $xvfb_pid)
  cpu=$(cpu_ticks $pid)
  hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
  local fps
  fps=$(frame_rate $pid)
  kill $pid; wait $pid 2>/dev/null || true
  echo "$(echo "$cpu / $ticks" | bc -l) $(echo "($cpu_b - $cpu_a) / 10^9" | bc -l)" \
    "$(echo "($x1 - $x_a) / 10^9" | bc -l) $hwm $first $fps" \
    "$(echo "if ($fps > 0) ($x1 - $x_a) * 1000 / 10^9 / ($fps * $seconds) else 0" | bc -l)"
}

# One run of each engine, up to five tries a second apart.
run_ours() {
  local r
  for _ in 1 2 3 4 5; do r=$(cd "$work/ours" && run "peer scene ours" ./vantox) && { ours+=("$r"); return; }; sleep 1; done
  echo "vantox did not run" >&2; exit 1
}
run_peer() {
  local r
  for _ in 1 2 3 4 5; do r=$(run "peer scene peer" $peer -r "$work/peer" --window) && { peers+=("$r"); return; }; sleep 1; done
  echo "the peer did not run" >&2; exit 1
}

ours=() peers=()
for ((k = 0; k < turns; ++k)); do
  # In turns, alternating which goes first.
  if ((k % 2 == 0)); then
    run_ours; run_peer
  else
    run_peer; run_ours
  fi
  echo "turn $k  ours: ${ours[-1]}  peer: ${peers[-1]}" >&2
  echo "  (cpu s, steady cpu s, steady X cpu s, VmHWM kB, first frame s, frames/s, X cpu ms a frame)" >&2
done

median() { sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
column() { printf '%s\n' "$@" | awk -v c="$col" '{print $c}'; }
names=("process CPU" "steady CPU" "X-server CPU" "peak memory" "first frame" "frame rate" "X CPU a frame")
for col in 1 2 3 4 5 6 7; do
  o=$(column "${ours[@]}" | median)
  p=$(column "${peers[@]}" | median)
  printf '%-13s ours %10.3f  peer %10.3f  ratio %.2f\n' "${names[col - 1]}" "$o" "$p" "$(echo "$o / $p" | bc -l)"
done
