#!/usr/bin/env bash
# CPU use of the full-screen saver and of the X server, as whole processes (the CPU time of all
# their threads from /proc/PID/task/*/schedstat, in nanoseconds), at the first-use settings and
# the default 30 ms timer, on a private Xvfb.
#   bench/x11_cpu.sh [SECONDS] [WIDTHxHEIGHT] [SETTING OPTIONS...]   defaults: 20 s, 1920x1080
# Setting options (--cell-size 8 --scrolling 9 ...) replace the first-use settings they name;
# --scale S and --monitors M pass on too. MONITORS=N splits the screen into N monitors side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
size=${2:-1920x1080}
shift $(( $# < 2 ? $# : 2 ))
settings=${*:-first-use settings}
cirrel=build/linux/cirrel
[ -x "$cirrel" ] || { echo "build first: cmake --build --preset linux" >&2; exit 1; }

work=$(mktemp -d)
chmod 700 "$work"
mkdir "$work/settings" "$work/runtime"
chmod 700 "$work/runtime"
xvfb_pid= saver_pid=
cleanup() {
  if [ -n "$saver_pid" ]; then kill "$saver_pid" 2>/dev/null || true; wait "$saver_pid" || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 2>/dev/null &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -n1 "$work/display")"
monitors=${MONITORS:-1}
if [ "$monitors" -gt 1 ]; then
  width=${size%x*} height=${size#*x}
  for ((i = 0; i < monitors; i++)); do
    output=none && [ "$i" -eq 0 ] && output=screen  # the first takes the output's own monitor
    DISPLAY=$display xrandr --setmonitor "bench$i" \
      "$((width / monitors))/300x$height/200+$((i * width / monitors))+0" "$output" >/dev/null
  done
  settings="$settings, $monitors monitors"
fi

DISPLAY=$display CIRREL_CONFIG_DIR=$work/settings XDG_RUNTIME_DIR=$work/runtime \
  XSCREENSAVER_WINDOW= "$cirrel" /s "$@" &
saver_pid=$!
sleep 1  # let it start and fill the screen once

cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%d\n", s }'; }
s0=$(cpu_ns "$saver_pid") x0=$(cpu_ns "$xvfb_pid") t0=$(date +%s.%N)
sleep "$seconds"
s1=$(cpu_ns "$saver_pid") x1=$(cpu_ns "$xvfb_pid") t1=$(date +%s.%N)

awk -v s="$((s1 - s0))" -v x="$((x1 - x0))" -v hz=1000000000 -v t0="$t0" -v t1="$t1" -v size="$size" \
    -v settings="$settings" '
  BEGIN {
    wall = t1 - t0
    printf "%s, %s, 30 ms timer, %.1f s of wall time\n", size, settings, wall
    printf "  saver   %6.3f s CPU  %5.2f %% of one core\n", s / hz, 100 * s / hz / wall
    printf "  Xvfb    %6.3f s CPU  %5.2f %% of one core\n", x / hz, 100 * x / hz / wall
  }'
