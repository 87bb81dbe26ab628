#!/usr/bin/env bash
# CPU use of the full-screen saver and of what shows it, by display path, in one run: X11 on a
# private Xvfb; native Wayland on a private headless sway (pixman renderer); the same X11 saver
# through XWayland on such a sway; and the peer rain hack (Debian's xscreensaver-data-extra) on
# Xvfb. Each figure is a whole process's CPU (all its threads' time from
# /proc/PID/task/*/schedstat, summed in floating point), at the first-use settings and the
# default 30 ms timer; the configurations take turns run by run, each on a fresh display, and
# each figure is the median of RUNS runs. The load average is printed at the start and the end:
# the machine's other work moves single runs, so compare ratios within one run.
#   bench/display_cpu.sh [SECONDS] [WIDTHxHEIGHT] [RUNS] [SAVER OPTIONS...]   defaults: 15 s, 1920x1080, 3
# SCALE=S gives the sway output that scale and the X11 saver --scale S (XWayland shows its
# clients at the output's logical size, scaled by sway; the peer knows no scale).
# WALLPAPER=1 runs the native Wayland saver as --wallpaper.
# CIRREL_BASELINE=PATH also runs another build on native Wayland, turn about with the rest.
# Each row also gives ms a frame, client and server: the share of a core times the 30 ms a frame.
# bench/wayland_floor.cpp runs on the same sway too, a frame every 30 ms changing one pixel or all
# of them (each of its two buffers rewritten every frame): the compositor's least work for a frame,
# and its work for a whole one (FLOOR=0 leaves them out). At 1920x1080 scale 1 and 3840x2160
# scale 2, the client's exact-frame floor follows from bench/wayland_frame_bench.cpp: the tick and
# only the pixels that differ from the buffer written, each once, beside the same tick with the
# Wayland backend's own bringing level of a buffer, and the native client's ms a frame over it.
# bench/wayland_exact_floor.cpp is that floor as a live client of the same sway (floor-exact): the
# same rain ticked every 30 ms, each frame writing only the pixels that differ from its buffer, with
# the saver's frame callbacks and two buffers, its memory as cold between frames as the saver's;
# the thread that finds those pixels is left out of its CPU. The native client's ms a frame over
# it is the client's cost over its floor as it really runs (at whole scales).
# PATHS="x11 wayland xwayland peer baseline floor-pixel floor-frame floor-exact" runs only those named;
# floor-spreadN there changes N pixels a frame, each its own damage rectangle.
# The rain that nobody sees runs too (UNSEEN=0 leaves it out): the X11 saver under a screen locker's window
# (i3lock), the X11 saver in an unmapped --window-id host, and the Wayland wallpaper under a
# full-screen window; PATHS names them x11-covered, x11-unmapped, wayland-covered, and
# wayland-cover-only is that sway with the same window and no rain (what the window costs).
# sway refuses to run as root: run as root, the compositors and their clients run as nobody.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/cpu_common.sh
. bench/cpu_common.sh
scale=${SCALE:-1}
cirrel=$PWD/build/linux/cirrel
baseline=${CIRREL_BASELINE:-}
floor=$PWD/build/linux/bench/cirrel_wayland_floor
exact_floor=$PWD/build/linux/bench/cirrel_wayland_exact_floor
# The saver's rain at the output's scale, as the frame bench draws it: whole scales only.
exact_options=()
whole_scale=
[[ ! $scale =~ ^[0-9]+$ ]] || whole_scale=$scale
[ -z "$whole_scale" ] || [ "$whole_scale" = 1 ] || exact_options=(--cell-size "$((24 * whole_scale))")
[ -x "$cirrel" ] || {
  echo "build first: cmake --build --preset linux" >&2
  exit 1
}
[ -z "$baseline" ] || baseline=$(realpath "$baseline")
native_mode=/s
[ -z "${WALLPAPER:-}" ] || native_mode=--wallpaper
x11_scale=()
[ "$scale" = 1 ] || x11_scale=(--scale "$scale")

as_user=()
[ "$(id -u)" -ne 0 ] || as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
work=$(mktemp -d)
chmod 755 "$work"
server_pids=() client_pid= cover_pid=
stop() {
  local pid
  for pid in $cover_pid $client_pid "${server_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  client_pid= cover_pid= server_pids=()
}
trap 'stop; rm -rf "$work"' EXIT

# Fresh folders for the settings and the runtime files, owned by the user of a compositor's
# programs (as_user) when asked.
fresh_dirs() {
  rm -rf "$work/run"
  mkdir -p "$work/run/settings" "$work/run/runtime"
  chmod 700 "$work/run/settings" "$work/run/runtime"
  [ "$1" != as_user ] || [ ${#as_user[@]} -eq 0 ] || chown -R 65534:65534 "$work/run"
}

# Starts Xvfb; sets display.
start_xvfb() {
  rm -f "$work/display"
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 2>/dev/null &
  server_pids=($!)
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  display=":$(head -n1 "$work/display")"
}

# Starts a headless sway, with XWayland when asked (xwayland); sets socket, and display with it.
start_sway() {
  local xwayland=$1 conf=$work/run/sway.conf
  if [ "$xwayland" = xwayland ]; then
    printf 'xwayland force\nexec echo "$DISPLAY" >%s/run/runtime/x-display\n' "$work" >"$conf"
  else
    printf 'xwayland disable\n' >"$conf"
  fi
  unseen_sway_conf "$name" >>"$conf"
  printf 'output HEADLESS-1 mode %s position 0 0 scale %s\n' "$size" "$scale" >>"$conf"
  env -u WAYLAND_DISPLAY -u DISPLAY XDG_RUNTIME_DIR="$work/run/runtime" HOME="$work/run/runtime" \
    WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=1 WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    "${as_user[@]}" sway -c "$conf" >/dev/null 2>&1 &
  server_pids=($!)
  socket=
  for _ in $(seq 100); do
    socket=$(cd "$work/run/runtime" && ls wayland-* 2>/dev/null | grep -v lock | head -n1 || true)
    [ -n "$socket" ] && break
    sleep 0.1
  done
  [ -n "$socket" ] || { echo "sway did not start" >&2; exit 1; }
  [ "$xwayland" = xwayland ] || return 0
  local xpid=
  for _ in $(seq 100); do
    display=$(cat "$work/run/runtime/x-display" 2>/dev/null || true)
    [ -z "$display" ] || xpid=$(pgrep -f "^Xwayland $display " | head -n1 || true)
    [ -n "$xpid" ] && break
    sleep 0.1
  done
  [ -n "$xpid" ] || { echo "XWayland did not start" >&2; exit 1; }
  server_pids+=("$xpid")
}

# ---- the unseen rain ----
# The sway configuration's line for a wallpaper under a full-screen window.
unseen_sway_conf() {
  case $1 in
    wayland-covered | wayland-cover-only) printf 'for_window [shell="xdg_shell"] fullscreen enable\n' ;;
  esac
}
# unseen_start NAME: starts the client of an unseen configuration after its display (run set).
unseen_start() {
  case $1 in
    x11-covered) run+=("$cirrel" /s "${x11_scale[@]}" "${saver_options[@]}") ;;
    x11-unmapped)
      DISPLAY="$display" xmessage -geometry "$size+0+0" unseen >/dev/null 2>&1 &
      cover_pid=$!
      local host=
      for _ in $(seq 100); do
        host=$(DISPLAY="$display" xdotool search --class Xmessage 2>/dev/null | head -n1 || true)
        [ -n "$host" ] && break
        sleep 0.1
      done
      DISPLAY="$display" xdotool windowunmap --sync "$host"
      run+=("$cirrel" --window-id "$host" "${saver_options[@]}")
      ;;
    wayland-covered) run+=("$cirrel" --wallpaper "${saver_options[@]}") ;;
    wayland-cover-only) run+=(sleep 3600) ;;
  esac
}
# unseen_cover NAME: covers the running client's rain; returns once nobody can see it.
unseen_cover() {
  case $1 in
    x11-covered)  # the saver raises itself over other windows for a second, then yields
      DISPLAY="$display" i3lock -n -c 000000 >/dev/null 2>&1 &
      cover_pid=$!
      sleep 2.5
      ;;
    wayland-covered | wayland-cover-only)  # no frame asked for a second: the rain stops
      env -u DISPLAY XDG_RUNTIME_DIR="$work/run/runtime" WAYLAND_DISPLAY="$socket" \
        "${as_user[@]}" weston-flower >/dev/null 2>&1 &
      cover_pid=$!
      sleep 2.5
      ;;
  esac
}

# measure NAME: one run of a configuration; appends "client server [second server]" (% of one
# core) to $work/NAME.
measure() {
  local name=$1
  case $name in x11 | peer | x11-*) fresh_dirs root ;; *) fresh_dirs as_user ;; esac
  local dirs=(CIRREL_CONFIG_DIR="$work/run/settings" XDG_RUNTIME_DIR="$work/run/runtime") run
  case $name in
    x11 | peer)
      start_xvfb
      run=(env -u WAYLAND_DISPLAY "${dirs[@]}" DISPLAY="$display" XSCREENSAVER_WINDOW=)
      if [ "$name" = x11 ]; then
        run+=("$cirrel" /s "${x11_scale[@]}" "${saver_options[@]}")
      else
        run+=("$peer" -root -delay 30000 -no-trace -no-knock-knock)
      fi
      ;;
    wayland | baseline | floor-*)
      start_sway no
      run=(env -u DISPLAY "${dirs[@]}" WAYLAND_DISPLAY="$socket" "${as_user[@]}")
      case $name in
        wayland) run+=("$cirrel" "$native_mode" "${saver_options[@]}") ;;
        baseline) run+=("$baseline" "$native_mode" "${saver_options[@]}") ;;
        floor-exact) run+=("$exact_floor" "${exact_options[@]}") ;;
        floor-*) run+=("$floor" "${name#floor-}") ;;
      esac
      ;;
    x11-covered | x11-unmapped)
      start_xvfb
      run=(env -u WAYLAND_DISPLAY "${dirs[@]}" DISPLAY="$display" XSCREENSAVER_WINDOW=)
      unseen_start "$name"
      ;;
    wayland-covered | wayland-cover-only)
      start_sway no
      run=(env -u DISPLAY "${dirs[@]}" WAYLAND_DISPLAY="$socket" "${as_user[@]}")
      unseen_start "$name"
      ;;
    xwayland)
      start_sway xwayland
      run=(env -u WAYLAND_DISPLAY "${dirs[@]}" DISPLAY="$display" XSCREENSAVER_WINDOW=)
      run+=("${as_user[@]}" "$cirrel" /s "${saver_options[@]}")
      ;;
  esac
  "${run[@]}" >/dev/null 2>&1 &
  client_pid=$!
  sleep 1.5 # let it start and fill the screen once
  unseen_cover "$name"
  local pid before=() after=() t0 t1
  # The exact floor's thread that finds the changed pixels is not the floor's work.
  local counted=(cpu_ns)
  [ "$name" != floor-exact ] || counted=(cpu_ns_without_differ)
  for pid in $client_pid "${server_pids[@]}"; do before+=("$("${counted[@]}" "$pid")"); done
  t0=$(date +%s.%N)
  sleep "$seconds"
  for pid in $client_pid "${server_pids[@]}"; do after+=("$("${counted[@]}" "$pid")"); done
  t1=$(date +%s.%N)
  stop
  local i
  for i in "${!before[@]}"; do echo "${before[$i]} ${after[$i]}"; done | awk -v t0="$t0" -v t1="$t1" '
    { share[NR] = 100 * ($2 - $1) / ((t1 - t0) * 1e9) }
    END { for (i = 1; i <= NR; i++) printf "%.3f%s", share[i], (i < NR ? " " : "\n") }' \
    >>"$work/$name"
}

cpu_ns_without_differ() { cpu_ns_without "$1" floor-differ; }

saver_options=("$@")
configurations=(x11 wayland)
[ -x /usr/bin/Xwayland ] && configurations+=(xwayland)
[ -x "$peer" ] && configurations+=(peer)
[ -z "$baseline" ] || configurations+=(baseline)
[ "${FLOOR:-1}" = 0 ] || configurations+=(floor-pixel floor-frame)
[ "${FLOOR:-1}" = 0 ] || [ -z "$whole_scale" ] || configurations+=(floor-exact)
[ "${UNSEEN:-1}" = 0 ] || configurations+=(x11-covered x11-unmapped wayland-covered wayland-cover-only)
[ -z "${PATHS:-}" ] || read -ra configurations <<<"$PATHS"
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
for ((r = 0; r < runs; r++)); do
  # Turn about: each run starts the round with the next configuration.
  for ((i = 0; i < ${#configurations[@]}; i++)); do
    measure "${configurations[$(((r + i) % ${#configurations[@]}))]}"
  done
done
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

# column NAME FIELDS: the median over the runs of the sum of those fields (1: the client, 2 and
# on: the servers), two decimals.
column() {
  awk -v fields="$2" '{ n = split(fields, f, ","); s = 0; for (i = 1; i <= n; i++) s += $f[i]; print s }' \
    "$work/$1" | median | awk '{ printf "%.2f", $1 }'
}
tick_ms=30
# ms NAME FIELDS: the same median as ms a frame of the 30 ms tick, two decimals.
ms() { awk -v share="$(column "$1" "$2")" -v tick="$tick_ms" 'BEGIN { printf "%.2f", share * tick / 100 }'; }
# row NAME LABEL SERVER-LABEL: a table row; leaves the median total in $row_total and the client's
# ms a frame in $row_client_ms.
row() {
  local server runs
  server=$(column "$1" 2,3)
  [ "$1" != xwayland ] || server="$server ($(column "$1" 3) Xwayland + $(column "$1" 2) sway)"
  row_total=$(column "$1" 1,2,3)
  row_client_ms=$(ms "$1" 1)
  runs=$(awk '{ printf "%s%.2f", (NR > 1 ? ", " : ""), $1 + $2 + $3 }' "$work/$1")
  echo "| $2 | $3 | $(column "$1" 1) | $server | $row_total | $row_client_ms | $(ms "$1" 2,3) | $runs |"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

echo "$size at scale $scale, $settings, 30 ms timer, median of $runs runs of $seconds s, % of one core"
echo "load average (1, 5, 15 min): $load_start at the start, $load_end at the end"
echo
echo "| path | shown by | client | server or compositor | total | client ms a frame | server ms a frame | totals of the runs |"
echo "|---|---|---|---|---|---|---|---|"
x11_total=
wayland_client_ms=
summary=
# report NAME LABEL SERVER-LABEL: the row of a configuration that ran, and its total over X11's.
report() {
  [ -s "$work/$1" ] || return 0
  row "$@"
  [ "$1" != wayland ] || wayland_client_ms=$row_client_ms
  if [ "$1" = x11 ]; then
    x11_total=$row_total
  elif [ -n "$x11_total" ]; then
    summary="$summary${summary:+; }$2 / X11: $(ratio "$row_total" "$x11_total")"
  fi
}
report x11 "X11 saver" Xvfb
report wayland "native Wayland saver${WALLPAPER:+ (--wallpaper)}" "headless sway, pixman"
report xwayland "X11 saver through XWayland" "Xwayland + the same sway"
report peer "xmatrix -delay 30000 (peer)" Xvfb
report baseline "native Wayland, $baseline" "headless sway, pixman"
report floor-pixel "one pixel a frame (wayland_floor)" "headless sway, pixman"
report floor-frame "the whole surface a frame (wayland_floor)" "headless sway, pixman"
report floor-exact "the rain's changed pixels a frame, each once (wayland_exact_floor)" \
  "headless sway, pixman"
exact_floor_ms=
[ ! -s "$work/floor-exact" ] || exact_floor_ms=$(ms floor-exact 1)
report x11-covered "X11 saver under a locker's window (unseen)" Xvfb
report x11-unmapped "X11 saver in an unmapped --window-id host (unseen)" Xvfb
report wayland-covered "Wayland wallpaper under a full-screen window (unseen)" \
  "headless sway, pixman"
report wayland-cover-only "that full-screen window alone, no rain" "headless sway, pixman"
for name in "${configurations[@]}"; do
  case $name in
    floor-spread*) report "$name" "${name#floor-spread} separate pixels a frame (wayland_floor)" \
      "headless sway, pixman" ;;
  esac
done
[ -z "$summary" ] || printf '\nTotals: %s\n' "$summary"

# The client's exact-frame floor, from the frame bench at this size (the bench's rain at cell 48
# is the scale-2 rain of 3840x2160).
case "$size@$scale" in
  1920x1080@1) frame_bench=1920x1080 ;;
  3840x2160@2) frame_bench=3840x2160Cell48 ;;
  *) frame_bench= ;;
esac
frame_bench_bin=$PWD/build/linux/bench/cirrel_wayland_frame_bench
if [ -n "$frame_bench" ] && [ -x "$frame_bench_bin" ]; then
  for bench in Frame ExactFloor; do  # one at a time: the CSV wants the same counters in each
    "$frame_bench_bin" --benchmark_filter="^BM_$bench$frame_bench\$" --benchmark_repetitions=3 \
      --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null >"$work/$bench.csv"
  done
  # bench_ms NAME: the median CPU time of that benchmark, in ms; counter COLUMN NAME: its counter.
  bench_ms() { awk -F, -v n="\"BM_$1${frame_bench}_median\"" '$1 == n { printf "%.3f", $4 / 1000 }' "$work/$1.csv"; }
  counter() {
    awk -F, -v n="\"BM_$2${frame_bench}_median\"" -v c="\"$1\"" '
      NR == 1 { for (i = 1; i <= NF; i++) if ($i == c) k = i; next }
      $1 == n && k { printf "%.0f", $k }' "$work/$2.csv"
  }
  floor_ms=$(bench_ms ExactFloor)
  frame_ms=$(bench_ms Frame)
  echo
  echo "Client's exact-frame floor (the tick, then each pixel that differs from the buffer written" \
    "once: $(counter changed_pixels_per_frame ExactFloor) pixels in $(counter lines_per_frame ExactFloor)" \
    "lines a frame): $floor_ms ms a frame; the same tick with the backend bringing its buffer level" \
    "($(counter lines_per_frame Frame) lines): $frame_ms ms ($(ratio "$frame_ms" "$floor_ms") x the floor)" \
    "(median of 3, cirrel_wayland_frame_bench)"
  [ -z "$wayland_client_ms" ] ||
    echo "Native Wayland client, all its work: $wayland_client_ms ms a frame, $(ratio "$wayland_client_ms" "$floor_ms") x that warm floor"
fi
[ -z "$wayland_client_ms" ] || [ -z "$exact_floor_ms" ] ||
  echo "Native Wayland client over its exact floor as a live client (wayland_exact_floor): $wayland_client_ms / $exact_floor_ms ms a frame = $(ratio "$wayland_client_ms" "$exact_floor_ms") x"
[ -x /usr/bin/Xwayland ] && [ -x "$peer" ] ||
  echo "(XWayland or the peer missing: scripts/install-deps installs xwayland and xscreensaver-data-extra)"
