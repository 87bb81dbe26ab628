#!/usr/bin/env bash
# One test of the Windows build under Wine:  wine_test.sh CASE
#
# Each case starts its own Xvfb on a free display and runs in the shared throwaway WINEPREFIX
# that the case "prefix" makes. CTest gives the paths in the environment:
#   CIRREL_WINEPREFIX  the prefix          CIRREL_SCR           cirrel.scr
#   CIRREL_WORK        scratch files       CIRREL_PREVIEW_HOST  the stand-in preview host
#   CIRREL_WINE_UNIT   the unit tests      CIRREL_RESOURCE_PROBE  reads a program's resources
#   CIRREL_VERSION     the project version CIRREL_OBJDUMP       the cross objdump
#   CIRREL_CASE_LIMIT  seconds the case may take (below CTest's own limit)
# Waits are bounded only to stop a hang; no result depends on how fast anything runs. A case that
# is still running at its limit is stopped with a list of what was running, and fails.
set -euo pipefail

readonly case_name=${1:?usage: wine_test.sh CASE}
readonly work=$CIRREL_WORK/$case_name
readonly screen_width=640 screen_height=480
readonly settings_key='HKCU\Software\Cirrel200'

export WINEPREFIX=$CIRREL_WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml='
export CIRREL_NO_ERROR_BOX=1

rm -rf "$work"
mkdir -p "$work"

xvfb_pid=
background=()

# The case's Wine session: a server that stays until the case ends, and the system's processes,
# started by a program of its own. Debian's wineserver command runs the server with -p0: left to
# itself it shuts down the moment the last program of the prefix ends, and a program the case
# starts just then meets a server on its way out and is ended with exit code 1, silently (a bad
# preview handle's expected code, with no message; a reg query's failure). The system's processes
# keep the output of the program that started them: not a file the case reads.
start_wine() {
  wineserver -p >"$work/wineserver.log" 2>&1
  wine_reg query 'HKCU\Software\Wine' >"$work/session.log" 2>&1 || fail "no Wine session"
}

# The Wine server ends with every Windows process of the prefix; the next case starts a new one.
stop_wine() {
  [ -d "$WINEPREFIX" ] || return 0
  timeout 30 wineserver -k 2>/dev/null || true
  timeout 30 wineserver -w 2>/dev/null || true
}

cleanup() {
  local pid
  for pid in "${background[@]}"; do kill "$pid" 2>/dev/null || true; done
  stop_wine
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# What the case did, on the error stream: CTest shows it when the case fails.
note() { echo "$(date +%T) $*" >&2; }

# The tools that talk to the display or to the Wine server answer in seconds; one that does not
# fails instead of holding the case (timeout runs the program, not these functions).
xdotool() { timeout 20 xdotool "$@"; }
xwininfo() { timeout 20 xwininfo "$@"; }
import() { timeout 20 import "$@"; }
wine_reg() { timeout 60 wine reg "$@"; }

# Runs the command until it succeeds; fails after about `limit` seconds.
wait_for() {
  local what=$1 limit=$2 i
  shift 2
  for ((i = 0; i < limit * 10; i++)); do
    if "$@"; then
      [ "$i" -lt 50 ] || note "$what after $((i / 10))s"
      return 0
    fi
    sleep 0.1
  done
  fail "no $what after ${limit}s"
}

start_display() {
  # A white root window: the saver shows it covers the screen when no white is left.
  # The arguments replace the one screen (two heads: +xinerama -extension RANDR and two -screen).
  local screens=("$@")
  [ ${#screens[@]} -gt 0 ] || screens=(-screen 0 "${screen_width}x${screen_height}x24")
  Xvfb -displayfd 9 "${screens[@]}" -wr -nolisten tcp -noreset \
    9>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_for "display from Xvfb" 20 test -s "$work/display"
  DISPLAY=":$(head -n 1 "$work/display")"
  export DISPLAY
  # The prefix case makes the prefix, and its session, itself.
  if [ -d "$WINEPREFIX/drive_c" ]; then start_wine; fi
}

# --- the saver -------------------------------------------------------------------------------

saver_pid=

start_saver() {
  wine "$CIRREL_SCR" "$@" >"$work/saver.out" 2>"$work/saver.err" &
  saver_pid=$!
  background+=("$saver_pid")
}

has_ended() { ! kill -0 "$1" 2>/dev/null; }

# Waits for the process to end and checks its exit code.
expect_exit() {
  local pid=$1 expected=$2 what=$3 code=0
  wait_for "end of $what" 60 has_ended "$pid"
  wait "$pid" || code=$?
  [ "$code" -eq "$expected" ] || fail "$what ended with exit code $code, not $expected"
}

saver_window() { xdotool search --onlyvisible --name '^SaverForm$' 2>/dev/null | head -n 1; }
saver_window_shown() { [ -n "$(saver_window)" ]; }

# --- reading the screen ----------------------------------------------------------------------

readonly rain_colours='#000000 #004400 #008800 #55BB55 #88FF88'

# The colours on the screen, one #RRGGBB a line.
screen_colours() {
  import -window root "$work/shot.png"
  convert "$work/shot.png" -format %c histogram:info:- | grep -o '#[0-9A-F]\{6\}' | sort -u
}

only_rain_colours() {
  local colour
  for colour in $(screen_colours); do
    case " $rain_colours " in *" $colour "*) ;; *) return 1 ;; esac
  done
}

screen_shows() { screen_colours | grep -qx "$1"; }

shows_bright_rain() { screen_shows '#008800' && screen_shows '#88FF88'; }

# --- settings (run once the display is up: the first Wine program starts the session) --------------------------------------------------------------------------------

clear_settings() { wine_reg delete "$settings_key" /f >/dev/null 2>&1 || true; }

set_dword() { wine_reg add "$settings_key" /v "$1" /t REG_DWORD /d "$2" /f >/dev/null; }
set_text() { wine_reg add "$settings_key" /v "$1" /t REG_SZ /d "$2" /f >/dev/null; }

# --- the cases -------------------------------------------------------------------------------

case_prefix() {
  rm -rf "$WINEPREFIX"
  start_display
  wineboot -i >"$work/wineboot.log" 2>&1
  # A crash must end the program, not wait for someone to close a dialog.
  wine_reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
  # No window manager runs on the test displays: Wine places and focuses the windows itself
  # instead of waiting for one to answer.
  wine_reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
  # Fonts a Windows system has: Tahoma is the dialog's first choice.
  cp /usr/share/wine/fonts/tahoma*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  # A free font with half-width katakana, standing in for a Japanese face of Windows.
  cp /usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  wineserver -w
}

case_unit() {
  start_display
  wine "$CIRREL_WINE_UNIT" --gtest_color=no
}

# The display scale: with LogPixels 144 (150 %) in the prefix the saver's window has 36-pixel
# cells and shows the frame of the rain at scale 1.5, its fonts turned into pixels at 96 dpi.
readonly dpi_keys=('HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'
  'HKCU\Control Panel\Desktop')

set_log_pixels() {
  local key
  for key in "${dpi_keys[@]}"; do
    wine_reg add "$key" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null
  done
  # A new session, which takes the dpi as it starts.
  stop_wine
  start_wine
}

case_dpi() {
  start_display
  set_log_pixels 144
  local code=0
  CIRREL_EXPECT_DPI=144 wine "$CIRREL_WINE_UNIT" --gtest_color=no \
    --gtest_filter='Win32SaverScale.*' >"$work/unit.out" 2>&1 || code=$?
  set_log_pixels 96 # the prefix is shared: the other cases run at 100 %
  cat "$work/unit.out"
  grep -q '\[  PASSED  \] 1 test' "$work/unit.out" || fail "the scaled frame (exit code $code)"
}

# One self-contained program: only system DLLs, and the resources Windows looks for.
case_program() {
  local imports
  imports=$("$CIRREL_OBJDUMP" -p "$CIRREL_SCR" | awk '/DLL Name:/ { print toupper($3) }' | sort)
  local dll
  for dll in $imports; do
    case $dll in
      ADVAPI32.DLL | COMCTL32.DLL | GDI32.DLL | KERNEL32.DLL | MSVCRT.DLL | USER32.DLL) ;;
      *) fail "cirrel.scr needs $dll" ;;
    esac
  done
  start_display
  local resources
  resources=$(wine "$CIRREL_RESOURCE_PROBE" "$(winepath -w "$CIRREL_SCR")" | tr -d '\r')
  [ "$resources" = "name Cirrel
icon yes
version $CIRREL_VERSION.0
dpi per-monitor" ] || fail "resources of cirrel.scr:"$'\n'"$resources"
}

# Full screen: a black window over the whole display, then rain; it ends on the given input.
saver_ends_on() {
  start_display
  clear_settings
  start_saver /s
  wait_for "saver window" 60 saver_window_shown
  local geometry
  geometry=$(xdotool getwindowgeometry --shell "$(saver_window)")
  if ! grep -qx "X=0" <<<"$geometry" || ! grep -qx "Y=0" <<<"$geometry" ||
    ! grep -qx "WIDTH=$screen_width" <<<"$geometry" ||
    ! grep -qx "HEIGHT=$screen_height" <<<"$geometry"; then
    fail "the saver window is not full screen: $(tr '\n' ' ' <<<"$geometry")"
  fi
  wait_for "screen covered by black and the rain's greens only" 30 only_rain_colours
  wait_for "rain with tracer heads" 60 shows_bright_rain
  only_rain_colours || fail "colours besides black and the four greens: $(screen_colours)"
  "$@"
  expect_exit "$saver_pid" 0 "the saver"
}

case_saver_key() { saver_ends_on xdotool key a; }

# Two monitors, as Wine sees Xinerama's two heads. This Xvfb puts both at the origin, where they
# overlap: for every choice they share one window over their bounding box (two saver windows
# over one spot would cover each other), which takes the keyboard; a key ends it.
saver_windows() {
  xwininfo -root -tree | awk '/"SaverForm": / { print $(NF-1) }' | sed 's/+.*//' | sort | tr '\n' ' '
}

# (xwininfo without a window waits for a click on one: no focus must not get that far.)
saver_has_focus() {
  local focus
  focus=$(xdotool getwindowfocus 2>/dev/null) || return 1
  [ -n "$focus" ] && xwininfo -id "$focus" 2>/dev/null | grep -q '"SaverForm"'
}

saver_windows_are() { [ "$(saver_windows)" = "$1" ]; }

case_monitors() {
  start_display +xinerama -extension RANDR -screen 0 800x600x24 -screen 1 640x480x24
  clear_settings
  local choice expected
  for choice in 0 1 2; do
    set_dword Monitors "$choice"
    expected="800x600 "
    start_saver /s
    wait_for "saver windows $expected for choice $choice" 60 saver_windows_are "$expected"
    wait_for "keyboard on a saver window" 30 saver_has_focus
    xdotool key a
    expect_exit "$saver_pid" 0 "the saver with Monitors $choice"
    [ -z "$(saver_windows)" ] || fail "windows left after choice $choice: $(saver_windows)"
  done
}

case_saver_click() { saver_ends_on xdotool click 1; }

case_second_copy() {
  start_display
  clear_settings
  start_host
  start_saver /s
  local first=$saver_pid
  wait_for "saver window" 60 saver_window_shown
  local modes=("/s" "/p $(head -n 1 "$work/host.out" | tr -d '\r')" /c)
  local mode pid
  for mode in "${modes[@]}"; do
    # shellcheck disable=SC2086  # the arguments split on purpose
    wine "$CIRREL_SCR" $mode >"$work/second.out" 2>"$work/second.err" &
    pid=$!
    background+=("$pid")
    expect_exit "$pid" 0 "the second copy ($mode)"
    has_ended "$first" && fail "the first copy ended when the second ($mode) did"
  done
  # A click: the keyboard focus may have gone with the second copy's window.
  xdotool click 1
  expect_exit "$first" 0 "the first copy"
}

# The stand-in host answers on its input; its output collects the answers.
host_pid=

start_host() {
  mkfifo "$work/host.in"
  wine "$CIRREL_PREVIEW_HOST" 40 40 200 150 <"$work/host.in" >"$work/host.out" 2>&1 &
  host_pid=$!
  background+=("$host_pid")
  exec 7>"$work/host.in"
  wait_for "host window handle" 60 grep -q '^[0-9]' "$work/host.out"
}

host_answers() { grep -c '^child' "$work/host.out" || true; }
host_answers_over() { [ "$(host_answers)" -gt "$1" ]; }

host_child() {
  local before
  before=$(host_answers)
  echo child >&7
  wait_for "answer from the host" 20 host_answers_over "$before"
  grep '^child' "$work/host.out" | tail -n 1 | tr -d '\r'
}

# A child's line has its style after "child "; "child none" and a query that got no answer do not.
host_has_child() { [[ "$(host_child)" == "child "[0-9a-f]* ]]; }

case_preview() {
  start_display
  clear_settings
  start_host
  local handle
  handle=$(head -n 1 "$work/host.out" | tr -d '\r')
  start_saver /p "$handle"
  wait_for "preview window in the host" 60 host_has_child
  # WS_CHILD | WS_VISIBLE | WS_DISABLED and 0x80, at (0, 0) with the host's size.
  local child
  child=$(host_child)
  [ "$child" = "child 58000080 0 0 200 150" ] || fail "preview window: $child"
  has_ended "$saver_pid" && fail "the preview ended before its host closed"
  echo close >&7
  expect_exit "$host_pid" 0 "the host"
  expect_exit "$saver_pid" 0 "the preview"
}

# Start-up errors: reported (here on the error stream) with exit code 1.
bad_preview() {
  local message=$1
  shift
  start_saver "$@"
  expect_exit "$saver_pid" 1 "cirrel.scr $*"
  grep -qF "$message" "$work/saver.err" || fail "cirrel.scr $* reported: $(cat "$work/saver.err")"
}

case_preview_bad_handle() {
  start_display
  bad_preview "'abc' is not a valid integer value" /p abc
  bad_preview "'' is not a valid integer value" /p
  bad_preview "Error creating window" /p 12345
}

# The values OK stores when nothing was stored, with the tracers and erasers moved to 0.
readonly stored_by_dialog="CellSize REG_DWORD 0x2
CustomOften REG_DWORD 0x3
CustomSubtle REG_DWORD 0x9
CustomText REG_SZ CIRREL
Density REG_DWORD 0x7
Erasers REG_DWORD 0x0
FirstUse REG_DWORD 0x0
FontBold REG_DWORD 0x0
FontFlash REG_DWORD 0x1
FontMirror REG_DWORD 0x0
FontName REG_SZ Tahoma
Idle REG_DWORD 0x1
Scrolling REG_DWORD 0x5
Shocks REG_DWORD 0x0
Speed REG_DWORD 0x2
TextA1 REG_DWORD 0x1
TextA2 REG_DWORD 0x1
TextA3 REG_DWORD 0x1
TextA4 REG_DWORD 0x0
TextA5 REG_DWORD 0x1
TextA6 REG_DWORD 0x1
TextA7 REG_DWORD 0x0
Tracers REG_DWORD 0x0"

dialog_shown() { xdotool search --onlyvisible --name '^Configure Cirrel v2.00$' >/dev/null 2>&1; }

# The dialog from the keyboard, then the saver with what it stored: without tracers or erasers
# only scrolling and flicker draw, all in the trail green (the first-use saver of saver_key shows
# the bright heads as well).
case_config_store() {
  start_display
  clear_settings
  start_saver /c
  wait_for "settings dialog" 60 dialog_shown
  # Backwards from OK: shocks, scrolling, density, erasers (to 0), tracers (to 0); Enter is OK.
  xdotool key shift+Tab shift+Tab shift+Tab shift+Tab Home shift+Tab Home Return
  expect_exit "$saver_pid" 0 "the settings dialog"
  local stored
  stored=$(wine_reg query "$settings_key" | tr -d '\r' | awk 'NF >= 3 { print $1, $2, $3 }' |
    sort)
  [ "$stored" = "$stored_by_dialog" ] || fail "stored values:"$'\n'"$stored"

  start_saver /s
  wait_for "saver window" 60 saver_window_shown
  wait_for "scrolling rain" 60 screen_shows '#008800'
  local shot colours
  for shot in 1 2 3; do
    colours=$(screen_colours | tr '\n' ' ')
    [ "$colours" = "#000000 #008800 " ] || fail "shot $shot shows $colours"
    sleep 0.5
  done
  xdotool key a
  expect_exit "$saver_pid" 0 "the saver"
}

# The dialog window's place and size on the screen, frame included: "X Y WIDTH HEIGHT".
dialog_geometry() {
  local id geometry key
  id=$(xdotool search --onlyvisible --name '^Configure Cirrel v2.00$' | head -n 1)
  geometry=$(xdotool getwindowgeometry --shell "$id")
  for key in X Y WIDTH HEIGHT; do sed -n "s/^$key=//p" <<<"$geometry"; done | tr '\n' ' '
}

# The dialog's client area on the screen: Wine draws the frame itself (no window manager), as wide
# on every side as at the bottom, with the caption above.
dialog_client_origin() {
  local x y width height border
  read -r x y width height <<<"$(dialog_geometry)"
  border=$(((width - 390) / 2))
  echo "$((x + border)) $((y + height - 334 - border))"
}

# A real click on the " Custom Characters " group where no enabled control stands (its caption,
# the greyed "Never", an empty spot) ticks the custom box; OK stores it. A click on the dialog's
# free face outside the group does not. Points are in the client area: the group stands at
# (40, 176), 149 x 121.
case_config_group_click() {
  start_display
  local spot cx cy want what ox oy stored
  for spot in "80 181 0x1 caption" "62 242 0x1 Never" "180 246 0x1 empty-spot" \
    "300 240 0x0 face-outside"; do
    read -r cx cy want what <<<"$spot"
    clear_settings
    start_saver /c
    wait_for "settings dialog" 60 dialog_shown
    read -r ox oy <<<"$(dialog_client_origin)"
    xdotool mousemove --sync $((ox + cx)) $((oy + cy)) click 1 key Return
    expect_exit "$saver_pid" 0 "the settings dialog ($what)"
    stored=$(wine_reg query "$settings_key" /v TextA7 | tr -d '\r' | awk 'NF >= 3 { print $3 }')
    [ "$stored" = "$want" ] || fail "a click on the $what stored TextA7 $stored, not $want"
  done
}

# The settings dialog at 100 %, 150 % and 200 %: the dialog's own tests at each dpi (every
# control at its place and size times the dpi, every label's caption whole, the custom
# characters' caption whole beside their check box), then cirrel.scr /c, whose window is the
# scaled client area in Wine's frame. A picture of each window stays in the work folder.
scaled() { echo $((($1 * $2 + 48) / 96)); }

dialog_at_dpi() {
  local dpi=$1 code=0 x y width height
  CIRREL_EXPECT_DPI=$dpi wine "$CIRREL_WINE_UNIT" --gtest_color=no \
    --gtest_filter='ConfigDialog.*' >"$work/unit-$dpi.out" 2>&1 || code=$?
  cat "$work/unit-$dpi.out"
  if [ "$code" -ne 0 ] || ! grep -q '\[  PASSED  \]' "$work/unit-$dpi.out"; then
    fail "the dialog's tests at $dpi dpi (exit code $code)"
  fi

  start_saver /c
  wait_for "settings dialog at $dpi dpi" 60 dialog_shown
  read -r x y width height <<<"$(dialog_geometry)"
  local client_width client_height
  client_width=$(scaled 390 "$dpi")
  client_height=$(scaled 334 "$dpi")
  if [ "$width" -lt "$client_width" ] || [ "$width" -gt $((client_width + $(scaled 16 "$dpi"))) ] ||
    [ "$height" -lt "$client_height" ] ||
    [ "$height" -gt $((client_height + $(scaled 48 "$dpi"))) ]; then
    fail "at $dpi dpi the dialog is ${width}x${height}, for a client area of" \
      "${client_width}x${client_height}"
  fi
  import -window root "$work/screen-$dpi.png"
  convert "$work/screen-$dpi.png" -crop "${width}x${height}+${x}+${y}" +repage \
    "$work/dialog-$dpi.png"
  xdotool key Escape
  expect_exit "$saver_pid" 0 "the settings dialog at $dpi dpi"
}

case_config_dpi() {
  start_display -screen 0 1024x768x24
  local dpi failed=0
  for dpi in 96 144 192; do
    set_log_pixels "$dpi"
    (dialog_at_dpi "$dpi") || failed=1
    [ "$failed" -eq 0 ] || break
  done
  set_log_pixels 96 # the prefix is shared: the other cases run at 100 %
  [ "$failed" -eq 0 ] || fail "the dialog at $dpi dpi"
}

# The processes under the given ones, deepest first.
descendants() {
  local pid child
  for pid in "$@"; do
    for child in $(pgrep -P "$pid" || true); do
      descendants "$child"
      echo "$child"
    done
  done
}

# Runs the case with its cleanup in a subshell, so that a case held in a command can be stopped:
# its commands end, the command it waits for fails, and its cleanup runs.
run_case() {
  local limit=${CIRREL_CASE_LIMIT:-150} i
  (
    trap cleanup EXIT
    "case_$case_name"
  ) &
  local case_pid=$!
  for ((i = 0; i < limit * 10; i++)); do
    has_ended "$case_pid" && break
    sleep 0.1
  done
  if ! has_ended "$case_pid"; then
    note "FAIL: the case is still running after ${limit}s; what runs:"
    ps -o pid=,etime=,args= -p "$(descendants "$case_pid" | tr '\n' ',')$case_pid" >&2 || true
    pgrep -a -f 'wine|\.exe' >&2 || true
    local held
    mapfile -t held < <(descendants "$case_pid")
    kill "${held[@]}" 2>/dev/null || true
    for ((i = 0; i < 300; i++)); do
      has_ended "$case_pid" && break
      sleep 0.1
    done
    mapfile -t held < <(descendants "$case_pid")
    kill -KILL "$case_pid" "${held[@]}" 2>/dev/null || true
    stop_wine
    wait "$case_pid" 2>/dev/null || true
    exit 1
  fi
  wait "$case_pid"
}

run_case
