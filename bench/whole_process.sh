#!/usr/bin/env bash
# Whole-process figures of the station and the tool, on libraries made for
# the purpose:
#   bench/whole_process.sh [BUILD]
# prints start-up to the first prompt (headless) with its peak memory, the
# wall time of a headless test of 20 tasks that each run out their 60
# seconds on the virtual clock, kvaltool check and info on a library of
# 32767 small tasks, kvaltool collect and analyse on 100 000 results
# tables, and the window's CPU figures when bench/window_cpu.sh is there.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
kvalitor=$build/host/kvalitor
kvaltool=$build/tools/kvaltool
make_library=$build/bench/kv_bench_library
measure=$build/bench/kv_bench_measure
runs=${BENCH_RUNS:-20}

for program in "$kvalitor" "$make_library" "$measure" "$build/bench/kv_bench_results"; do
  [ -x "$program" ] || { echo "whole_process.sh: $program is not built" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kvbench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# A configuration file in code page 866 with CR LF line ends; the lines
# given here are ASCII.
write_config() {
  local file=$1; shift
  : > "$file"
  local line
  for line in "$@"; do printf '%s\r\n' "$line" >> "$file"; done
}

# One figure line: name, the measured figures, and the goal.
report() {
  printf '%-44s %s   (goal: %s)\n' "$1" "$2" "$3"
}

field() {  # field NAME LINE
  sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<< "$2"
}

echo "Whole-process figures ($(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1))"

# --- Start-up to the first prompt ------------------------------------------
station=$work/station
mkdir -p "$station"
"$make_library" station 40 "$station/lib.tsk"
write_config "$station/kvalconf" "LibName	lib.tsk" "ManyTask	20" "TotalTime	1200" \
  "TaskTime	60" "ShowTime	10" "Persons	" "Output	results.res" "Show-Yes	1"
: > "$station/first_prompt.keys"   # ends at the first prompt: exit 3
startup=$(cd "$station" && "$measure" "$runs" "$kvalitor" --keys=first_prompt.keys kvalconf)
[ "$(field exit "$startup")" = 3 ] || { echo "start-up run ended with $startup" >&2; exit 1; }
report "start-up to the first prompt, headless" \
  "median $(field median_ms "$startup") ms, fastest $(field min_ms "$startup") ms" "< 20 ms"
report "peak memory at the first prompt" "$(field peak_mib "$startup") MiB" "< 20 MB"

# --- 20 tasks, each running out its 60 seconds -------------------------------
# The candidate types a number and a name, skips the registration, and
# answers nothing; the script ends at the good-bye prompt (exit 3).
printf '%s\n' "text 1" "key Enter" "text Bench" "key Enter" "key Esc" > "$station/timeout.keys"
(cd "$station" && "$kvalitor" --keys=timeout.keys --transcript=timeout.txt kvalconf \
  >/dev/null 2>&1) || true
grep -q 'Bench' "$station/results.res" 2>/dev/null ||
  { echo "the 20-task test wrote no results table" >&2; exit 1; }
test20=$(cd "$station" && "$measure" 3 "$kvalitor" --keys=timeout.keys kvalconf)
[ "$(field exit "$test20")" = 3 ] || { echo "20-task run ended with $test20" >&2; exit 1; }
report "20 tasks x 60 s virtual, headless, whole test" \
  "median $(field median_ms "$test20") ms, peak $(field peak_mib "$test20") MiB" "< 1 s"

# --- kvaltool on 32767 small tasks --------------------------------------------
big=$work/big.tsk
"$make_library" small 32767 "$big"
if [ -x "$kvaltool" ]; then
  for command in check info; do
    result=$("$measure" 3 "$kvaltool" "$command" "$big")
    if [ "$(field exit "$result")" = 0 ]; then
      report "kvaltool $command, 32767 tasks" "median $(field median_ms "$result") ms" "< 1 s"
    else
      report "kvaltool $command, 32767 tasks" "not measured: exit $(field exit "$result")" "< 1 s"
    fi
  done
else
  report "kvaltool check / info, 32767 tasks" "not measured: kvaltool is not built" "< 1 s"
fi

# --- kvaltool collect and analyse, 100 000 tables of 20 tasks ---------------
# A results file as a district's stations would leave it over a year, on the
# 40 tasks of the station library above; collected into a new SQLite file,
# then analysed from the file and from the database.
results=$work/year.res
"$build/bench/kv_bench_results" 100000 20 40 "$results"
if [ -x "$kvaltool" ]; then
  collect=$("$measure" 1 "$kvaltool" collect "$results" --db "$work/year.db")
  report "kvaltool collect, 100000 tables into SQLite" \
    "$(field median_ms "$collect") ms, peak $(field peak_mib "$collect") MiB (exit $(field exit "$collect"))" \
    "< 5 s, < 200 MB"
  for source in file database; do
    if [ "$source" = file ]; then input=("$results"); else input=(--db "$work/year.db"); fi
    result=$("$measure" 3 "$kvaltool" analyse "${input[@]}" --library "$station/lib.tsk")
    report "kvaltool analyse, 100000 tables, from the $source" \
      "median $(field median_ms "$result") ms, peak $(field peak_mib "$result") MiB (exit $(field exit "$result"))" \
      "< 2 s, < 200 MB"
  done
else
  report "kvaltool collect / analyse, 100000 tables" "not measured: kvaltool is not built" "< 5 s / < 2 s"
fi

# --- The window ------------------------------------------------------------------
if [ -x "$here/window_cpu.sh" ]; then
  "$here/window_cpu.sh" "$build"
else
  report "window CPU at a prompt / animating" "not measured: no bench/window_cpu.sh" "< 1 % / < 4 %"
fi

# --- The terminal with pictures ----------------------------------------------------
"$here/terminal_cpu.sh" "$build"
