#!/usr/bin/env bash
# CPU use of the full-screen saver and of the compositor on a private headless sway (one output,
# pixman renderer), as whole processes (all their threads' CPU time from /proc/PID/task/*/schedstat,
# in nanoseconds), at the first-use settings and the default 30 ms timer; then the same saver on
# X11 (bench/x11_cpu.sh) in the same run, for the comparison. sway refuses to run as root: run as
# root, the compositor and the saver run as the user nobody.
#   bench/wayland_cpu.sh [SECONDS] [WIDTHxHEIGHT] [SETTING OPTIONS...]   defaults: 20 s, 1920x1080
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
size=${2:-1920x1080}
shift $(( $# < 2 ? $# : 2 ))
settings=${*:-first-use settings}
cirrel=$PWD/build/linux/cirrel
[ -x "$cirrel" ] || { echo "build first: cmake --build --preset linux" >&2; exit 1; }

as_user=()
if [ "$(id -u)" -eq 0 ]; then as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --); fi
work=$(mktemp -d)
chmod 755 "$work"
mkdir "$work/settings" "$work/runtime"
printf 'xwayland disable\noutput HEADLESS-1 mode %s position 0 0 scale 1\n' "$size" >"$work/sway.conf"
if [ "$(id -u)" -eq 0 ]; then chown -R 65534:65534 "$work/settings" "$work/runtime"; fi
chmod 700 "$work/runtime"
sway_pid= saver_pid=
cleanup() {
  if [ -n "$saver_pid" ]; then kill "$saver_pid" 2>/dev/null || true; wait "$saver_pid" || true; fi
  if [ -n "$sway_pid" ]; then kill "$sway_pid" 2>/dev/null || true; wait "$sway_pid" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

env -u WAYLAND_DISPLAY -u DISPLAY XDG_RUNTIME_DIR="$work/runtime" HOME="$work/runtime" \
  WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=1 WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  "${as_user[@]}" sway -c "$work/sway.conf" >/dev/null 2>&1 &
sway_pid=$!
socket=
for _ in $(seq 100); do
  socket=$(cd "$work/runtime" && ls wayland-* 2>/dev/null | grep -v lock | head -n1 || true)
  [ -n "$socket" ] && break
  sleep 0.1
done
[ -n "$socket" ] || { echo "sway did not start" >&2; exit 1; }

env -u DISPLAY WAYLAND_DISPLAY="$socket" XDG_RUNTIME_DIR="$work/runtime" \
  CIRREL_CONFIG_DIR="$work/settings" "${as_user[@]}" "$cirrel" /s "$@" &
saver_pid=$!
sleep 1  # let it start and fill the screen once

cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%.0f\n", s }'; }
s0=$(cpu_ns "$saver_pid") c0=$(cpu_ns "$sway_pid") t0=$(date +%s.%N)
sleep "$seconds"
s1=$(cpu_ns "$saver_pid") c1=$(cpu_ns "$sway_pid") t1=$(date +%s.%N)

awk -v s="$((s1 - s0))" -v c="$((c1 - c0))" -v hz=1000000000 -v t0="$t0" -v t1="$t1" \
    -v size="$size" -v settings="$settings" '
  BEGIN {
    wall = t1 - t0
    printf "Wayland (headless sway, pixman): %s, %s, 30 ms timer, %.1f s of wall time\n", size, settings, wall
    printf "  saver   %6.3f s CPU  %5.2f %% of one core\n", s / hz, 100 * s / hz / wall
    printf "  sway    %6.3f s CPU  %5.2f %% of one core\n", c / hz, 100 * c / hz / wall
  }'
kill "$saver_pid" 2>/dev/null || true
wait "$saver_pid" 2>/dev/null || true
saver_pid=
echo "X11 (Xvfb):"
bench/x11_cpu.sh "$seconds" "$size" "$@" | tail -n +2
