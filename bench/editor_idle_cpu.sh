#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The task editor's server at rest:
#   bench/editor_idle_cpu.sh [BUILD]
# starts kvaltool edit on a new folder, opens its session and asks for the
# manifest and a task's picture as the page does when it loads, keeps a
# connection open, and prints the server's CPU time (the nanoseconds of
# /proc/PID/task/*/schedstat, every thread) over EDITOR_SECONDS (default 10)
# of wall time.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
kvaltool=$build/tools/kvaltool
seconds=${EDITOR_SECONDS:-10}

# shellcheck source=bench/x_bench.sh
source "$here/x_bench.sh"

command -v curl >/dev/null || {
  report "editor server idle CPU" "not measured: curl is not installed" "< 0.1 %"
  exit 0
}
work=$(mktemp -d "${TMPDIR:-/tmp}/kveditor-XXXXXX")
editor_pid=""
finish() {
  [ -z "$editor_pid" ] || kill "$editor_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

"$kvaltool" edit "$work/station" --new --no-browser > "$work/address" &
editor_pid=$!
for _ in $(seq 100); do
  grep -q 'http://' "$work/address" 2>/dev/null && break
  sleep 0.1
done
address=$(grep -o 'http://[^ ]*' "$work/address")
origin=${address%%/\?*}
curl -s -c "$work/cookies" -o /dev/null "$address"
curl -s -b "$work/cookies" -o /dev/null "$origin/api/manifest"
curl -s -b "$work/cookies" -o /dev/null -X POST --data '{"format":2,"task":{"mode":2,"regions":[{"x":1,"y":1,"width":9,"height":9}]}}' "$origin/api/task"
# A connection kept open, as a browser keeps one to the page's server.
# A connection kept open and idle, as a browser keeps one to the page's
# server: a request whose body never comes.
exec 8<>"/dev/tcp/127.0.0.1/${origin##*:}"
printf 'POST /api/task HTTP/1.1\r\nHost: x\r\nCookie: %s\r\nContent-Length: 100\r\n\r\n' \
  "$(awk '!/^#/ && NF >= 7 { print $6 "=" $7 }' "$work/cookies")" >&8
sleep 1

nanoseconds() { cat /proc/"$editor_pid"/task/*/schedstat | awk '{ sum += $1 } END { print sum }'; }
before=$(nanoseconds)
sleep "$seconds"
after=$(nanoseconds)
report "editor server idle CPU" "$(awk -v n=$((after - before)) -v s="$seconds" \
  'BEGIN { printf "%.4f %% of a core over %d s", 100 * n / 1e9 / s, s }')" "< 0.1 %"
