#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The terminal's figures with task pictures as pixels:
#   bench/terminal_cpu.sh [BUILD]
# prints the CPU time over wall time of kvalitor in a real xterm (VT340
# mode, Sixel) under Xvfb while the answer frame animates on a 300 x 40
# region, for each of --terminal-graphics=sixel, kitty and blocks (xterm
# takes the Sixel pictures; it drops the kitty ones unread, which leaves the
# station's own work to measure), and of xterm itself for Sixel.
#
# CPU: utime + stime from /proc/PID/stat over TERMINAL_SECONDS (default 10)
# of wall time, once the frame runs.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
kvalitor=$build/host/kvalitor
kvaltool=$build/tools/kvaltool
seconds=${TERMINAL_SECONDS:-10}

# shellcheck source=bench/x_bench.sh
source "$here/x_bench.sh"

for program in Xvfb xterm xdotool; do
  command -v "$program" >/dev/null || {
    report "terminal CPU, pictures animating" "not measured: $program is not installed" "< 5 %"
    exit 0
  }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kvterminal-XXXXXX")
xvfb_pid=""
xterm_pid=""
cleanup() {
  [ -n "$xterm_pid" ] && kill "$xterm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cat > "$work/frame.toml" <<'TOML'
[[task]]
mode = 1
regions = [ { x = 170, y = 150, width = 300, height = 40 } ]
correct = 0
texts = [ { x = 40, y = 20, colour = 14, text = "300 x 40" } ]
TOML
"$kvaltool" build "$work/frame.toml" -o "$work/frame.tsk" >/dev/null
printf '%s\r\n' "LibName	frame.tsk" "ManyTask	1" "Mark3	1" "Mark4	1" "Mark5	1" \
  "TotalTime	3600" "TaskTime	3600" "ShowTime	10" "Persons	" "Output	results.res" \
  "Show-Yes	1" > "$work/kvalconf"

start_xvfb "$work" 1280x1024

for kind in sixel kitty blocks; do
  rm -f "$work/station.pid"
  (cd "$work" && exec xterm -ti vt340 -geometry 120x45 -T "bench-$kind" -e sh -c \
    "echo \$\$ > station.pid; exec '$kvalitor' --display=terminal --terminal-graphics=$kind kvalconf") &
  xterm_pid=$!
  for _ in $(seq 100); do [ -s "$work/station.pid" ] && break; sleep 0.1; done
  station=$(cat "$work/station.pid")
  window=$(xdotool search --sync --name "bench-$kind" | head -1)
  xdotool windowfocus --sync "$window"
  sleep 1
  # No persons list: the number, the name, any key to go on, then the task.
  for key in 1 Return t e s t Return Return; do xdotool key "$key"; sleep 0.15; done
  sleep 2  # the title screen's second, then the frame runs
  share=$(cpu_share "$station")
  if [ "$kind" = sixel ]; then
    report "terminal CPU, answer frame, $kind" "$share % of a core (xterm itself $(cpu_share "$xterm_pid") %)" "< 5 %"
  else
    report "terminal CPU, answer frame, $kind" "$share % of a core" "< 5 %"
  fi
  kill "$station" 2>/dev/null || true
  wait "$xterm_pid" 2>/dev/null || true
  xterm_pid=""
done
