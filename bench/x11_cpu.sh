#!/usr/bin/env bash
# CPU use of the full-screen saver and of the X server that shows it, as whole processes (the CPU
# time of all their threads from /proc/PID/task/*/schedstat), at the first-use settings and the
# default 30 ms timer, each run on a private Xvfb. When Debian's 2D rain hack is installed
# (apt-get install xscreensaver-data-extra), it runs too, turn about with the saver, at the same
# frame interval, and the figures end with the ratio of the two X servers' CPU.
#   bench/x11_cpu.sh [SECONDS] [WIDTHxHEIGHT] [RUNS] [SAVER OPTIONS...]   defaults: 15 s, 1920x1080, 3
# Saver options (--cell-size 8 --scrolling 9 ...) replace the first-use settings they name;
# --scale S and --monitors M pass on too. MONITORS=N splits the screen into N monitors side by side;
# MIRROR=WxH adds a monitor of that size at the origin, over the screen's own (a laptop mirrored
# onto a projector of another size).
# Each figure is the median of RUNS runs; the machine's other load moves single runs.
# CIRREL_BASELINE=PATH also runs another build of the saver, turn about with this one, to compare.
# FLOOR=1 also runs bench/x11_floor.cpp's two ways of sending the first-use frames through MIT-SHM
# (only the changed pixels; the whole frame): the X server's least work for this rain.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/cpu_common.sh
. bench/cpu_common.sh
monitors=${MONITORS:-1}
[ "$monitors" -le 1 ] || settings="$settings, $monitors monitors"
mirror=${MIRROR:-}
[ -z "$mirror" ] || settings="$settings, a $mirror monitor mirrored at the origin"
cirrel=build/linux/cirrel
[ -x "$cirrel" ] || {
  echo "build first: cmake --build --preset linux" >&2
  exit 1
}

work=$(mktemp -d)
chmod 700 "$work"
mkdir "$work/settings" "$work/runtime"
chmod 700 "$work/runtime"
xvfb_pid= client_pid=
stop() {
  if [ -n "$client_pid" ]; then kill "$client_pid" 2>/dev/null || true; wait "$client_pid" || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" || true; fi
  client_pid= xvfb_pid=
}
trap 'stop; rm -rf "$work"' EXIT

# measure NAME COMMAND...: one run on a fresh Xvfb; appends "client% server%" to $work/NAME.
measure() {
  local name=$1
  shift
  rm -f "$work/display"
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 2>/dev/null &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  local display width=${size%x*} height=${size#*x} output i
  display=":$(head -n1 "$work/display")"
  for ((i = 0; monitors > 1 && i < monitors; i++)); do
    output=none && [ "$i" -eq 0 ] && output=screen # the first takes the output's own monitor
    DISPLAY=$display xrandr --setmonitor "bench$i" \
      "$((width / monitors))/300x$height/200+$((i * width / monitors))+0" "$output" >/dev/null
  done
  if [ -n "$mirror" ]; then
    DISPLAY=$display xrandr --setmonitor bench-own "$width/300x$height/200+0+0" screen >/dev/null
    DISPLAY=$display xrandr --setmonitor bench-mirror "${mirror%x*}/300x${mirror#*x}/200+0+0" \
      none >/dev/null
  fi
  DISPLAY=$display CIRREL_CONFIG_DIR=$work/settings \
    XDG_RUNTIME_DIR=$work/runtime XSCREENSAVER_WINDOW= "$@" >/dev/null 2>&1 &
  client_pid=$!
  sleep 1.5 # let it start and fill the screen once
  local c0 x0 t0 c1 x1 t1
  c0=$(cpu_ns "$client_pid") x0=$(cpu_ns "$xvfb_pid") t0=$(date +%s.%N)
  sleep "$seconds"
  c1=$(cpu_ns "$client_pid") x1=$(cpu_ns "$xvfb_pid") t1=$(date +%s.%N)
  stop
  awk -v c="$((c1 - c0))" -v x="$((x1 - x0))" -v t0="$t0" -v t1="$t1" \
    'BEGIN { w = (t1 - t0) * 1e9; printf "%.3f %.3f\n", 100 * c / w, 100 * x / w }' >>"$work/$name"
}

have_peer=
[ -x "$peer" ] && have_peer=1
for _ in $(seq "$runs"); do
  measure cirrel "$cirrel" /s "$@"
  [ -z "${CIRREL_BASELINE:-}" ] || measure baseline "$CIRREL_BASELINE" /s "$@"
  [ -z "$have_peer" ] || measure peer "$peer" -root -delay 30000 -no-trace -no-knock-knock
  if [ -n "${FLOOR:-}" ]; then
    measure changed build/linux/bench/cirrel_x11_floor changed
    measure frame build/linux/bench/cirrel_x11_floor frame
  fi
done

report() { # NAME LABEL: prints the line, leaves the server median in $server
  local client
  client=$(awk '{ print $1 }' "$work/$1" | median)
  server=$(awk '{ print $2 }' "$work/$1" | median)
  printf "  %-32s client %5.2f %%  X server %5.2f %%  together %5.2f %%   (runs: %s)\n" "$2" \
    "$client" "$server" "$(awk -v a="$client" -v b="$server" 'BEGIN { print a + b }')" \
    "$(awk '{ printf "%s%s/%s", (NR > 1 ? ", " : ""), $1, $2 }' "$work/$1")"
}
echo "$size, $settings, 30 ms, median of $runs runs of $seconds s, % of one core"
report cirrel "cirrel"
cirrel_server=$server
[ -z "${CIRREL_BASELINE:-}" ] || report baseline "baseline ($CIRREL_BASELINE)"
if [ -n "${FLOOR:-}" ]; then
  report changed "MIT-SHM, changed pixels only"
  report frame "MIT-SHM, whole frames"
fi
if [ -n "$have_peer" ]; then
  report peer "xmatrix -delay 30000"
  awk -v a="$cirrel_server" -v b="$server" \
    'BEGIN { printf "  X server for cirrel / for xmatrix: %.2f\n", (b > 0 ? a / b : 0) }'
else
  echo "  (no peer: apt-get install xscreensaver-data-extra to run xmatrix beside it)"
fi
