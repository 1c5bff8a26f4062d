#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# run.sh BUILD SECONDS: runs every fuzz harness of BUILD/tests/fuzz for
# SECONDS each, several at once (FUZZ_JOBS, default the number of cores),
# on a working corpus in BUILD/fuzz/NAME seeded from tests/fuzz/corpus/NAME.
# Prints executions and crashes per harness; exits 1 when any harness
# found a crash (its input is kept in BUILD/fuzz/artifacts/).
set -uo pipefail

build=${1:?usage: run.sh BUILD SECONDS}
seconds=${2:?usage: run.sh BUILD SECONDS}
here=$(cd "$(dirname "$0")" && pwd)
jobs=${FUZZ_JOBS:-$(nproc)}
work="$build/fuzz"
mkdir -p "$work/artifacts" "$work/logs"
started="$work/logs/started"
touch "$started"

harnesses=()
for exe in "$build"/tests/fuzz/*_fuzz; do
  [ -x "$exe" ] && harnesses+=("$exe")
done
if [ ${#harnesses[@]} -eq 0 ]; then
  echo "run.sh: no fuzz harnesses in $build/tests/fuzz" >&2
  exit 1
fi

run_one() {
  local exe=$1 name
  name=$(basename "$exe")
  local options=(-max_total_time="$seconds" -print_final_stats=1 -timeout=25 -rss_limit_mb=4096
                 -artifact_prefix="$work/artifacts/$name-")
  [ -f "$here/$name.dict" ] && options+=(-dict="$here/$name.dict")
  mkdir -p "$work/$name"
  # New inputs go to the working corpus; the committed seeds are only read.
  "$exe" "${options[@]}" "$work/$name" "$here/corpus/$name" >"$work/logs/$name.log" 2>&1
  echo $? >"$work/logs/$name.status"
}

running=0
for exe in "${harnesses[@]}"; do
  run_one "$exe" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

failed=0
printf '%-22s %12s %8s %s\n' harness executions crashes status
for exe in "${harnesses[@]}"; do
  name=$(basename "$exe")
  log="$work/logs/$name.log"
  status=$(cat "$work/logs/$name.status" 2>/dev/null || echo 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  crashes=$(find "$work/artifacts" -name "$name-*" -newer "$started" | wc -l)
  printf '%-22s %12s %8s %s\n' "$name" "${runs:-?}" "$crashes" \
    "$([ "$status" -eq 0 ] && echo ok || echo "FAILED (see $log)")"
  if [ "$status" -ne 0 ]; then
    failed=1
    grep -m1 -A12 -E '^==[0-9]+==ERROR|runtime error|property failed|^==[0-9]+== ERROR' "$log" || tail -20 "$log"
  fi
done
exit $failed
