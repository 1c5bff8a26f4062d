#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The window's figures under Xvfb:
#   bench/window_cpu.sh [BUILD]
# prints the CPU time over wall time of kvalitor in its window while a
# prompt waits and while the answer frame animates on a 300 x 40 region
# (and of the X server meanwhile), the same two for SDL's renderer-texture
# path instead of the window surface the station uses, and the time from a
# key press to the changed pixels of the typed character, and the time from
# starting the station to its first picture.
#
# CPU: utime + stime of the process from /proc/PID/stat over a quiet
# stretch of WINDOW_SECONDS (default 10) of wall time. Latency: a key sent
# through XTEST, then the character's cell read back with XGetImage until
# it changes (bench/key_latency_probe.cpp, built here). First picture: the
# station started, its window read back until a pixel is not black
# (bench/first_picture_probe.cpp, built here), WINDOW_STARTS times (default 10).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
kvalitor=$build/host/kvalitor
kvaltool=$build/tools/kvaltool
seconds=${WINDOW_SECONDS:-10}

# shellcheck source=bench/x_bench.sh
source "$here/x_bench.sh"

for program in Xvfb xdotool c++; do
  command -v "$program" >/dev/null || {
    report "window CPU and key latency" "not measured: $program is not installed" "< 1 % / < 1 %"
    exit 0
  }
done
for program in "$kvalitor" "$kvaltool"; do
  [ -x "$program" ] || { echo "window_cpu.sh: $program is not built" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kvwindow-XXXXXX")
xvfb_pid=""
station_pid=""
cleanup() {
  [ -n "$station_pid" ] && kill "$station_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# --- A one-task library with a 300 x 40 answer region -----------------------
cat > "$work/frame.toml" <<'EOF'
[[task]]
mode = 1
regions = [ { x = 170, y = 150, width = 300, height = 40 } ]
correct = 0
texts = [ { x = 40, y = 20, colour = 14, text = "300 x 40" } ]
EOF
"$kvaltool" build "$work/frame.toml" -o "$work/frame.tsk" >/dev/null
# The same frame on a 640 x 480 task.
sed 's/^mode = 1$/mode = 2/' "$work/frame.toml" > "$work/frame480.toml"
"$kvaltool" build "$work/frame480.toml" -o "$work/frame480.tsk" >/dev/null
for library in frame frame480; do
  printf '%s\r\n' "LibName	$library.tsk" "ManyTask	1" "Mark3	1" "Mark4	1" "Mark5	1" \
    "TotalTime	3600" "TaskTime	3600" "ShowTime	10" "Persons	" "Output	results.res" \
    "Show-Yes	1" > "$work/kvalconf.$library"
done
cp "$work/kvalconf.frame" "$work/kvalconf"
c++ -std=c++20 -O2 -o "$work/key_latency_probe" "$here/key_latency_probe.cpp" -lX11 \
  "$(ls /usr/lib/*/libXtst.so.6 /usr/lib/libXtst.so.6 2>/dev/null | head -1)"
c++ -std=c++20 -O2 -o "$work/first_picture_probe" "$here/first_picture_probe.cpp" -lX11

# --- The X server ---------------------------------------------------------------
start_xvfb "$work" 1280x1024

# Starts the station (environment from the arguments), waits for its
# window, and sets $window.
start_station() {
  rm -f "$work/results.res"
  (cd "$work" && exec env "$@" "$kvalitor" --display=window --scale=1 kvalconf \
    > "$work/station.log" 2>&1) &
  station_pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name Kvalitor | head -1)
  [ -n "$window" ] || { echo "window_cpu.sh: no window" >&2; cat "$work/station.log" >&2; exit 1; }
  xdotool windowfocus --sync "$window"
  sleep 1
}
stop_station() {
  kill "$station_pid" 2>/dev/null || true
  wait "$station_pid" 2>/dev/null || true
  station_pid=""
}
# From the first prompt to the task: number, name, Esc; the title screen
# takes a second, then the frame runs.
to_the_task() {
  xdotool type --delay 40 "7"; xdotool key Return
  sleep 0.3
  xdotool type --delay 40 "Bench"; xdotool key Return
  sleep 0.3
  xdotool key Escape
  sleep 2
}

echo "Window figures (Xvfb, $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1))"

first=$(cd "$work" && "$work/first_picture_probe" "${WINDOW_STARTS:-10}" "$kvalitor" \
  --display=window --scale=1 kvalconf)
report "window: start to the first picture" \
  "median $(sed -n 's/.*median_ms=\([^ ]*\).*/\1/p' <<< "$first") ms, max $(sed -n 's/.*max_ms=\([^ ]*\).*/\1/p' <<< "$first") ms" \
  "< 150 ms"

start_station
prompt=$(cpu_share "$station_pid")
latency=$("$work/key_latency_probe" "$window" 40)
to_the_task
xvfb_before=$(cpu_ticks "$xvfb_pid")
animating=$(cpu_share "$station_pid")
xvfb_after=$(cpu_ticks "$xvfb_pid")
stop_station
report "window CPU, prompt waiting" "$prompt % of a core" "< 1 %"
report "window CPU, answer frame on 300 x 40" "$animating % of a core" "< 1 %"
report "  X server meanwhile" \
  "$(awk -v t="$((xvfb_after - xvfb_before))" -v hz="$ticks" -v s="$seconds" \
     'BEGIN { printf "%.2f", 100 * t / hz / s }') % of a core" "-"
report "key press to changed pixels, at a prompt" \
  "median $(sed -n 's/.*median_ms=\([^ ]*\).*/\1/p' <<< "$latency") ms, max $(sed -n 's/.*max_ms=\([^ ]*\).*/\1/p' <<< "$latency") ms" \
  "< 16.7 ms (one frame)"

# The 640 x 480 task over 5 s, beside the X server's own share meanwhile,
# so that the figure means the same on another machine.
cp "$work/kvalconf.frame480" "$work/kvalconf"
start_station
to_the_task
read -r animating_480 xvfb_480 <<< "$(cpu_shares "$station_pid" "$xvfb_pid" 5)"
stop_station
cp "$work/kvalconf.frame" "$work/kvalconf"
report "window CPU, answer frame, 640 x 480 task, 5 s" \
  "$animating_480 % of a core; the X server meanwhile $xvfb_480 %" "< 0.7 %"

# The same with SDL's renderer texture as the window's framebuffer, which
# uploads and draws the whole window at every change.
start_station SDL_FRAMEBUFFER_ACCELERATION=1
prompt_texture=$(cpu_share "$station_pid")
to_the_task
animating_texture=$(cpu_share "$station_pid")
stop_station
report "  renderer texture instead: prompt" "$prompt_texture % of a core" "-"
report "  renderer texture instead: answer frame" "$animating_texture % of a core" "-"
