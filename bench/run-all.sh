#!/usr/bin/env bash
# Runs every benchmark and prints the figures: ticks on the memory canvas beside their memmove
# floor, reading a settings file of up to 100,000 values, the saver's and the X server's CPU on a
# virtual display beside the peer rain hack's (median of three 15-second runs each;
# bench/x11_cpu.sh), the saver's CPU and that of what shows it on X11, native Wayland, XWayland and
# beside the peer in one run (bench/display_cpu.sh), the Wayland backend's drawing for one frame,
# and a 1000-tick recording.
#   bench/run-all.sh            (after cmake --build --preset linux)
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/linux/bench/cirrel_tick_bench ] || { echo "build first: cmake --build --preset linux" >&2; exit 1; }
heaviest=(--cell-size 8 --scrolling 9 --tracers 5 --erasers 5 --shocks 9 --density 9
          --control-codes --custom --custom-often 9)

echo "## One tick on the memory canvas (thread CPU time)"
echo
echo "| benchmark | tick (us) | floor (us) | tick / floor | bytes copied per tick |"
echo "|---|---|---|---|---|"
build/linux/bench/cirrel_tick_bench --benchmark_format=csv 2>/dev/null | awk -F, '
  NR == 1 { gsub(/"/, ""); for (i = 1; i <= NF; i++) col[$i] = i; next }
  { gsub(/"/, "", $1)
    printf "| %s | %.1f | %.1f | %.2f | %d |\n", $1, $col["cpu_time"], $col["floor_us"],
           $col["floor_ratio"], $col["bytes_per_tick"] }'

echo
echo "## Reading settings.reg (thread CPU time)"
echo
echo "| benchmark | CPU (ms) |"
echo "|---|---|"
build/linux/bench/cirrel_settings_read_bench --benchmark_format=csv 2>/dev/null | awk -F, '
  NR == 1 { gsub(/"/, ""); for (i = 1; i <= NF; i++) col[$i] = i; next }
  $1 !~ /BigO|RMS/ { gsub(/"/, "", $1); printf "| %s | %.2f |\n", $1, $col["cpu_time"] }'

echo
echo "## The saver on X11 beside the peer rain hack (when installed), 30 ms, median of three 15 s runs"
echo
echo '```'
bench/x11_cpu.sh 15 1920x1080 3
bench/x11_cpu.sh 15 3840x2160 3 --cell-size 48
bench/x11_cpu.sh 15 1920x1080 3 "${heaviest[@]}"
echo '```'
echo
echo "## The saver by display path: X11, native Wayland, XWayland, the peer; three 15 s runs each"
echo
bench/display_cpu.sh 15 1920x1080 3
echo
SCALE=2 bench/display_cpu.sh 15 3840x2160 3
echo
echo "## One frame of the Wayland backend's drawing, without a compositor (thread CPU time)"
echo
echo '```'
build/linux/bench/cirrel_wayland_frame_bench 2>/dev/null | grep '^BM_'
echo '```'

echo
echo "## Recording 1000 ticks at 1024x768, first-use settings"
echo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/time -f "%e s elapsed, %U s user, %S s system" -o "$work/time" \
  env CIRREL_CONFIG_DIR="$work" build/linux/cirrel --record "$work/rain.gif" --ticks 1000 --seed 1
echo "$(cat "$work/time"), $(du -h "$work/rain.gif" | cut -f1) GIF"
