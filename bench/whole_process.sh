#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Whole-process figures of the station and the tool, on libraries made for
# the purpose:
#   bench/whole_process.sh [BUILD [BASE]]
# prints start-up to the first prompt (headless) with its peak memory, the
# wall time of a headless test of 20 tasks that each run out their 60
# seconds on the virtual clock, kvaltool check and info on a library of
# 32767 small tasks, kvaltool collect (SQLite, PostgreSQL) and analyse (text,
# CSV, XLSX, HTML) on 100 000 results tables, the window's CPU figures when
# bench/window_cpu.sh is there, the terminal's, and the class server's
# (bench/class_server.py).
# BASE, a build of an earlier version, is measured beside BUILD for the
# station's and kvaltool check's and info's figures, with the ratio, and
# for analyse's outputs and the PostgreSQL collect.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
kvalitor=$build/host/kvalitor
kvaltool=$build/tools/kvaltool
make_library=$build/bench/kv_bench_library
measure=$build/bench/kv_bench_measure
runs=${BENCH_RUNS:-20}
base=""
if [ -n "${2:-}" ]; then base=$(cd "$2" && pwd); fi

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

# Runs PROGRAM (a path inside the build) RUNS times in DIR, and the same
# program of the base build when there is one, each beside 20 runs of
# /bin/true, the cost of starting any process here:
#   measure_both DIR RUNS PROGRAM ARGUMENTS...
# sets $result, $before (empty without a base), $true_ms and $true_cpu_ms.
measure_both() {
  local dir=$1 count=$2 program=$3 true_run
  shift 3
  true_run=$(cd "$dir" && "$measure" 20 /bin/true)
  true_ms=$(field median_ms "$true_run")
  true_cpu_ms=$(field cpu_ms "$true_run")
  result=$(cd "$dir" && "$measure" "$count" "$build/$program" "$@")
  before=""
  if [ -n "$base" ] && [ -x "$base/$program" ]; then
    before=$(cd "$dir" && "$measure" "$count" "$base/$program" "$@")
  fi
}

# How many times /bin/true's median of the same run a median is:
#   times_true MS TRUE_MS
times_true() {
  awk -v a="$1" -v t="$2" 'BEGIN { printf "%.1f", a / t }'
}

# The median wall and CPU time of $result beside /bin/true's; with a base,
# its figures and how many times faster the build is (wall, and CPU).
timing() {
  local text
  text="median $(field median_ms "$result") ms = $(times_true "$(field median_ms "$result")" "$true_ms") x /bin/true ($true_ms ms)"
  text+=", CPU $(field cpu_ms "$result") ms = $(times_true "$(field cpu_ms "$result")" "$true_cpu_ms") x /bin/true's ($true_cpu_ms ms)"
  if [ -n "$before" ]; then
    text+="; before: $(field median_ms "$before") ms, CPU $(field cpu_ms "$before") ms,"
    text+=$(awk -v a="$(field median_ms "$before")" -v b="$(field median_ms "$result")" \
      -v c="$(field cpu_ms "$before")" -v d="$(field cpu_ms "$result")" \
      'BEGIN { printf " %.1fx (CPU %.1fx)", a / b, c / d }')
  fi
  echo "$text"
}

echo "Whole-process figures ($(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1))"

# --- Start-up to the first prompt ------------------------------------------
station=$work/station
mkdir -p "$station"
"$make_library" station 40 "$station/lib.tsk"
write_config "$station/kvalconf" "LibName	lib.tsk" "ManyTask	20" "TotalTime	1200" \
  "TaskTime	60" "ShowTime	10" "Persons	" "Output	results.res" "Show-Yes	1"
: > "$station/first_prompt.keys"   # ends at the first prompt: exit 3
measure_both "$station" "$runs" host/kvalitor --keys=first_prompt.keys kvalconf
[ "$(field exit "$result")" = 3 ] || { echo "start-up run ended with $result" >&2; exit 1; }
report "start-up to the first prompt, headless" \
  "$(timing), fastest $(field min_ms "$result") ms" "< 2 x /bin/true"
report "peak memory at the first prompt" "$(field peak_mib "$result") MiB" "< 20 MB"

# --- 20 tasks, each running out its 60 seconds -------------------------------
# The candidate types a number and a name, skips the registration, and
# answers nothing; the script ends at the good-bye prompt (exit 3).
printf '%s\n' "text 1" "key Enter" "text Bench" "key Enter" "key Esc" > "$station/timeout.keys"
(cd "$station" && "$kvalitor" --keys=timeout.keys --transcript=timeout.txt kvalconf \
  >/dev/null 2>&1) || true
grep -q 'Bench' "$station/results.res" 2>/dev/null ||
  { echo "the 20-task test wrote no results table" >&2; exit 1; }
measure_both "$station" 3 host/kvalitor --keys=timeout.keys kvalconf
[ "$(field exit "$result")" = 3 ] || { echo "20-task run ended with $result" >&2; exit 1; }
report "20 tasks x 60 s virtual, headless, whole test" \
  "$(timing), peak $(field peak_mib "$result") MiB" "< 100 ms"

# --- kvaltool on 32767 small tasks, and on one task ------------------------------
# check: tasks of one region and one line; info: of three regions, a
# picture and a line (about 10 MB of listing); check of one task, where
# only the start of the program counts.
big=$work/big.tsk
"$make_library" small 32767 "$big"
"$make_library" info 32767 "$work/listed.tsk"
"$make_library" small 1 "$work/one.tsk"
if [ -x "$kvaltool" ]; then
  for command in check info one; do
    case $command in
      check) goal="< 150 ms"; arguments=(check "$big"); label="kvaltool check, 32767 tasks" ;;
      info) goal="< 40 ms"; arguments=(info "$work/listed.tsk")
        label="kvaltool info, 32767 tasks of 3 regions" ;;
      one) goal="< 3 x /bin/true"; arguments=(check "$work/one.tsk")
        label="kvaltool check, one task" ;;
    esac
    measure_both "$work" 20 tools/kvaltool "${arguments[@]}"
    if [ "$(field exit "$result")" = 0 ]; then
      report "$label" "$(timing)" "$goal"
    else
      report "$label" "not measured: exit $(field exit "$result")" "$goal"
    fi
  done
else
  report "kvaltool check / info, 32767 tasks" "not measured: kvaltool is not built" "< 1 s"
fi

# kvaltool collect of $results into a PostgreSQL server of the script's
# own (a cluster in a folder of its own, on a Unix socket there; under root
# it runs as nobody), with a base build's figure beside it.
postgres_collect() {
  local bin
  bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
  if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
    report "kvaltool collect, 100000 tables into PostgreSQL" "not measured: no PostgreSQL" "< 5 s"
    return
  fi
  local pg as_user=()
  pg=$(mktemp -d "${TMPDIR:-/tmp}/kvbench-pg-XXXXXX")
  if [ "$(id -u)" = 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
    chown nobody:nogroup "$pg"
  fi
  HOME=$pg "${as_user[@]}" "$bin/initdb" -D "$pg/data" -U bench -A trust >/dev/null
  HOME=$pg "${as_user[@]}" "$bin/pg_ctl" -D "$pg/data" -o "-k $pg -c listen_addresses=''" -w start >/dev/null
  local name program line
  for name in build base; do
    program=$build/tools/kvaltool
    if [ "$name" = base ]; then
      [ -n "$base" ] && [ -x "$base/tools/kvaltool" ] || continue
      program=$base/tools/kvaltool
    fi
    "$bin/psql" -h "$pg" -U bench -d postgres -qc "CREATE DATABASE year_$name" >/dev/null
    result=$("$measure" 1 "$program" collect "$results" --db "host=$pg user=bench dbname=year_$name")
    line="$(field median_ms "$result") ms, peak $(field peak_mib "$result") MiB (exit $(field exit "$result"))"
    [ "$name" = base ] && line="before: $line"
    report "kvaltool collect, 100000 tables into PostgreSQL" "$line" "< 5 s"
  done
  HOME=$pg "${as_user[@]}" "$bin/pg_ctl" -D "$pg/data" -m fast -w stop >/dev/null
  rm -rf "$pg"
}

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
  result=$("$measure" 3 "$kvaltool" results "$results" --csv)
  report "kvaltool results --csv, 100000 tables (72 MB)" \
    "median $(field median_ms "$result") ms, peak $(field peak_mib "$result") MiB (exit $(field exit "$result"))" \
    "< 32 MB, whatever the file's length"
  # A GiB without a table (a hole, as a damaged disk may leave one): the
  # memory stays that of a few tables.
  truncate -s 1G "$work/hole.res"
  result=$("$measure" 1 "$kvaltool" results "$work/hole.res" --csv)
  report "kvaltool results --csv, 1 GiB without a table" \
    "$(field median_ms "$result") ms, peak $(field peak_mib "$result") MiB (exit $(field exit "$result"))" \
    "< 32 MB"
  rm -f "$work/hole.res"
  for source in file database; do
    if [ "$source" = file ]; then input=("$results"); else input=(--db "$work/year.db"); fi
    result=$("$measure" 3 "$kvaltool" analyse "${input[@]}" --library "$station/lib.tsk")
    report "kvaltool analyse, 100000 tables, from the $source" \
      "median $(field median_ms "$result") ms, peak $(field peak_mib "$result") MiB (exit $(field exit "$result"))" \
      "< 2 s, < 200 MB"
  done
  # Each output of analyse beside the text, from the file; with a base
  # build, its figures too.
  for output in text csv xlsx html; do
    case $output in
      text) extra=() ;;
      csv) extra=(--csv "$work/tables") ;;
      xlsx) extra=(--xlsx "$work/year.xlsx") ;;
      html) extra=(--html "$work/year.html") ;;
    esac
    measure_both "$work" 1 tools/kvaltool analyse "$results" --library "$station/lib.tsk" "${extra[@]}"
    text="$(field median_ms "$result") ms, peak $(field peak_mib "$result") MiB (exit $(field exit "$result"))"
    if [ -n "$before" ]; then
      text+="; before: $(field median_ms "$before") ms, peak $(field peak_mib "$before") MiB"
    fi
    label="kvaltool analyse --$output, 100000 tables"
    [ "$output" = text ] && label="kvaltool analyse (text only), 100000 tables"
    report "$label" "$text" "< 300 MB"
  done
  postgres_collect
else
  report "kvaltool collect / analyse, 100000 tables" "not measured: kvaltool is not built" "< 5 s / < 2 s"
fi

# --- The window ------------------------------------------------------------------
if [ -x "$here/window_cpu.sh" ]; then
  "$here/window_cpu.sh" "$build"
else
  report "window CPU at a prompt / animating" "not measured: no bench/window_cpu.sh" "< 1 % / < 4 %"
fi

# --- The task editor's server at rest ----------------------------------------------
"$here/editor_idle_cpu.sh" "$build"

# --- The terminal with pictures ----------------------------------------------------
"$here/terminal_cpu.sh" "$build"

# --- The class server ----------------------------------------------------------------
/usr/bin/python3 "$here/class_server.py" "$build" "${CLASS_SEATS:-100}"
