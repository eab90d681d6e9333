#!/usr/bin/env bash
# The same scene in vantox and in a well-known visual-novel engine from Debian (the peer,
# package onscripter): a 640x480 background, four sprites, one of them moving 4 px a frame at
# 60 frames a second, and a line of text typing out. Both run in turns under one Xvfb with a
# window manager (openbox), as on a player's desktop: each program's window is the active one
# while it is measured (a run whose window is not is taken again), so both poll their input
# every frame, and the mouse rests on it. Printed are the medians of the ratios, ours / peer:
#   process CPU   the engine's user + system time over the whole run (all its threads), its
#                 start included
#   steady CPU    the engine's time on a processor over the last [seconds] of the run (the
#                 scheduler's figure, to the ns): the scene's frames alone, after two seconds
#                 for the start to settle
#   X-server CPU  the Xvfb process's time on a processor over those same last seconds
#   peak memory   VmHWM at the end of the run
#   first frame   from the start of the process to its window being viewable on the display
#   X CPU a frame the X-server CPU over those seconds, by the scene's 60 frames a second
# and then, counted (not timed) with strace -c over two seconds after the rest, per frame of
# the scene (60 a second), each program's
#   X writes      writes to its X connection (writev, sendmsg, write): each carries one or more
#                 requests; a frame that moves a sprite needs one
#   X reads       reads from the X connection (recvmsg, read): replies waited for and events
#   thread waits  futex calls: one thread waiting on or waking another (the frame on the GUI
#                 thread, Xlib's or xcb's reader and the like)
#
#   bench/app/peer_scene.sh [build-dir] [seconds] [turns]
# build-dir holds a Release build with vtbuild and vantox (default build/bench). Run it pinned
# to two quiet cores, which the X server and the window manager share with each program
# (taskset -c 6,7 bench/app/peer_scene.sh); the load it ran under is printed with the figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/bench}" && pwd)
seconds=${2:-10}
turns=${3:-3}
settle=2
# Its one-byte build, which the package documents for scripts in English.
peer=/usr/games/onscripter-1byte

# What the run needs, from Debian's packages where it is missing (scripts/deps.sh installs them too).
need=()
[[ -x $peer ]] || need+=(onscripter)
for pair in strace:strace openbox:openbox xdotool:xdotool Xvfb:xvfb xwininfo:x11-utils xprop:x11-utils; do
  command -v "${pair%%:*}" >/dev/null || need+=("${pair#*:}")
done
if ((${#need[@]})); then
  echo "installing ${need[*]} from Debian" >&2
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo=sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
vtbuild=$(find "$build" -name vtbuild -type f -perm -u+x | head -1)
vantox=$(find "$build" -name vantox -type f -perm -u+x | head -1)
[[ -n $vtbuild && -n $vantox ]] || { echo "no vtbuild or vantox under $build" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid="" wm_pid=""
trap 'kill $wm_pid $xvfb_pid 2>/dev/null || true; rm -rf "$work"' EXIT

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
# The window manager: it activates each new window, as a desktop does.
openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
for _ in $(seq 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || { echo "openbox did not start" >&2; exit 1; }

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# The steady figures need finer grain than the clock's ticks (10 ms, a few frames): the
# scheduler's run time of every thread, in ns. A thread that ends inside the window would take
# its time with it; neither program starts or ends threads in its steady state.
cpu_ns() { cat /proc/$1/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%.0f", s}'; }
now() { date +%s.%N; }
# The calls of a program over two seconds, counted by strace, which slows what it watches: it
# watches only once the figures above are read. Prints X writes, X reads and thread waits a
# frame of the scene.
calls_a_frame() {
  timeout -s INT 2 strace -c -f -o "$work/calls" -p "$1" >/dev/null 2>&1 || true
  awk '$NF ~ /^(writev|sendmsg|write)$/ {w += $4} $NF ~ /^(recvmsg|read|recvfrom)$/ {r += $4}
       $NF == "futex" {f += $4} END {printf "%.2f %.2f %.2f", w / 120, r / 120, f / 120}' "$work/calls"
}
# The program's window is the active one: it has the keyboard and polls its input every frame.
window_active() {
  local active
  active=$(xdotool getactivewindow 2>/dev/null) || return 1
  xdotool search --name "^$1\$" 2>/dev/null | grep -qx "$active"
}

# One run: start, wait for the titled window to be viewable and active, run for $seconds, read
# the figures, stop. Prints "cpu_s steady_cpu_s steady_xcpu_s hwm_kb first_s xcpu_frame_ms
# x_writes x_reads thread_waits" (the last three a frame).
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
  # The scene's steady state, after its start has settled, with the window active as a
  # player's is.
  sleep "$settle"
  if ! kill -0 $pid 2>/dev/null; then wait $pid 2>/dev/null || true; return 1; fi
  if ! window_active "$title"; then
    xdotool search --name "^$title\$" windowactivate --sync >/dev/null 2>&1 || true
    sleep 0.5
  fi
  if ! window_active "$title"; then
    echo "the window of $title is not active" >&2
    kill $pid; wait $pid 2>/dev/null || true; return 1
  fi
  # The player's mouse rests on the game.
  xdotool search --name "^$title\$" mousemove --window %1 320 240 >/dev/null 2>&1 || true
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
  # Still active at the end: the whole measurement was of an active window.
  if ! window_active "$title"; then
    echo "the window of $title lost the activation" >&2
    kill $pid; wait $pid 2>/dev/null || true; return 1
  fi
  local calls
  calls=$(calls_a_frame $pid)
  kill $pid; wait $pid 2>/dev/null || true
  echo "$(echo "$cpu / $ticks" | bc -l) $(echo "($cpu_b - $cpu_a) / 10^9" | bc -l)" \
    "$(echo "($x1 - $x_a) / 10^9" | bc -l) $hwm $first" \
    "$(echo "($x1 - $x_a) * 1000 / 10^9 / (60 * $seconds)" | bc -l) $calls"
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

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
ours=() peers=()
for ((k = 0; k < turns; ++k)); do
  # In turns, alternating which goes first.
  if ((k % 2 == 0)); then
    run_ours; run_peer
  else
    run_peer; run_ours
  fi
  echo "turn $k  ours: ${ours[-1]}  peer: ${peers[-1]}" >&2
  echo "  (cpu s, steady cpu s, steady X cpu s, VmHWM kB, first frame s, X cpu ms a frame," \
    "X writes, X reads and thread waits a frame)" >&2
done

median() { sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
column() { printf '%s\n' "$@" | awk -v c="$col" '{print $c}'; }
names=("process CPU" "steady CPU" "X-server CPU" "peak memory" "first frame" "X CPU a frame"
  "X writes" "X reads" "thread waits")
for col in 1 2 3 4 5 6; do
  o=$(column "${ours[@]}" | median)
  p=$(column "${peers[@]}" | median)
  printf '%-13s ours %10.3f  peer %10.3f  ratio %.2f\n' "${names[col - 1]}" "$o" "$p" "$(echo "$o / $p" | bc -l)"
done
echo "a frame, counted:"
for col in 7 8 9; do
  o=$(column "${ours[@]}" | median)
  p=$(column "${peers[@]}" | median)
  printf '%-13s ours %10.2f  peer %10.2f\n' "${names[col - 1]}" "$o" "$p"
done
echo "load (1, 5, 15 min): before $load_before, after $(cut -d' ' -f1-3 /proc/loadavg)"
